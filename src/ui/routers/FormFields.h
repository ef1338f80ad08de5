#pragma once

#include <QLineEdit>
#include <string>

namespace vantorel {

// The router windows' form fields: what the user typed, without surrounding blanks, and a field
// that only shows.
inline std::string trimmedText(const QLineEdit* field) { return field->text().trimmed().toStdString(); }

inline QLineEdit* readOnlyField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

}  // namespace vantorel
