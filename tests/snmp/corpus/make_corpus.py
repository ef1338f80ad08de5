#!/usr/bin/env python3
"""Writes the saved decoder inputs of this folder (NAME.bin). Their decodings (NAME.expected) are
written by the fuzz program: bench/snmp/run-snmp-fuzz --describe-corpus."""
import pathlib


def length(n):
    if n < 0x80:
        return bytes([n])
    if n < 0x100:
        return bytes([0x81, n])
    return bytes([0x82, n >> 8, n & 0xFF])


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def oid(text):
    out = bytearray([0x2B])
    for part in text.split(".")[2:]:
        value = int(part)
        groups = [value & 0x7F]
        value >>= 7
        while value:
            groups.append(0x80 | (value & 0x7F))
            value >>= 7
        out += bytes(reversed(groups))
    return tlv(0x06, bytes(out))


def varbind(oid_text, value):
    return tlv(0x30, oid(oid_text) + value)


def message(varbinds, request_id=1234, status=0, index=0, pdu=0xA2, community=b"public"):
    body = (tlv(0x02, request_id.to_bytes(4, "big")) + tlv(0x02, bytes([status])) + tlv(0x02, bytes([index]))
            + tlv(0x30, b"".join(varbinds)))
    return tlv(0x30, tlv(0x02, b"\x00") + tlv(0x04, community) + tlv(pdu, body))


def counter(n):
    return tlv(0x41, n.to_bytes(5, "big"))


poll = message([varbind("1.3.6.1.2.1.1.3.0", tlv(0x43, (123456789).to_bytes(4, "big")))]
               + [varbind(f"1.3.6.1.2.1.2.2.1.{column}.{i}", counter(1000 * i + column))
                  for i in (1, 2, 300) for column in (10, 16)])
cases = {
    "poll_reply": poll,
    "sysname_reply": message([varbind("1.3.6.1.2.1.1.5.0", tlv(0x04, b"gateway.example"))]),
    "ifdescr_utf8": message([varbind("1.3.6.1.2.1.2.2.1.2.3", tlv(0x04, "Ethernet \u00e9\u20ac".encode()))]),
    "nine_oid_request": message([varbind("1.3.6.1.2.1.1.3.0", b"\x05\x00")]
                                + [varbind(f"1.3.6.1.2.1.2.2.1.{c}.{i}", b"\x05\x00")
                                   for i in range(1, 5) for c in (10, 16)], pdu=0xA0),
    "nosuchname": message([varbind("1.3.6.1.2.1.2.2.1.2.200", b"\x05\x00")], status=2, index=1),
    "other_types": message([
        varbind("1.3.6.1.2.1.2.2.1.5.1", tlv(0x42, b"\x3b\x9a\xca\x00")),
        varbind("1.3.6.1.2.1.4.20.1.1.127.0.0.1", tlv(0x40, b"\x7f\x00\x00\x01")),
        varbind("1.3.6.1.2.1.31.1.1.1.6.1", tlv(0x46, b"\x00" + b"\xff" * 8)),
        varbind("1.3.6.1.2.1.1.99.0", b"\x80\x00"),
        varbind("1.3.6.1.2.1.1.3.0", tlv(0x43, b"\x01\x00")),
    ]),
    "truncated": poll[: len(poll) // 2],
    "string_past_end": message([varbind("1.3.6.1.2.1.1.3.0", tlv(0x43, b"\x05"))]) + b"\x30\x10" + oid(
        "1.3.6.1.2.1.1.5.0") + b"\x04\xc8abc",
    "huge_lengths": bytes.fromhex("3084FFFFFFFF020100048800000000FFFFFFFF61"),
    "not_a_sequence": bytes.fromhex("A203020101"),
    "bad_utf8": message([varbind("1.3.6.1.2.1.1.5.0", tlv(0x04, b"a\xffb")),
                         varbind("1.3.6.1.2.1.1.6.0", tlv(0x04, b"ab\x00cd"))]),
    "oid_overflow": message([varbind("1.3.6.1.2.1.1.3.0", b"")])[:-12] + tlv(0x06, b"\x2b" + b"\xff" * 12 + b"\x01")
    + tlv(0x02, b"\x2a"),
    "trap_pdu": tlv(0x30, tlv(0x02, b"\x00") + tlv(0x04, b"public") + tlv(0xA4, tlv(0x02, b"\x09")) + tlv(0x02, b"\x04")),
}

# A message whose own length is written 81 9C (156).
cases["long_form_819c"] = next(m for m in (message([varbind("1.3.6.1.2.1.1.5.0", tlv(0x04, b"n" * n))],
                                                  community=b"public" + b"x" * k)
                                          for n in range(160) for k in range(3)) if m[1:3] == b"\x81\x9c")

here = pathlib.Path(__file__).parent
for name, data in cases.items():
    (here / f"{name}.bin").write_bytes(data)
