"""The peer of the SNMP decoder benchmark: the same replies decoded by pyasn1's BER decoder against
the SNMP message's ASN.1 definition (what an SNMP library in Python does). Prints figures, asserts
nothing.

    pyasn1_decode_bench.py SECONDS NAME=FILE ...
"""
import sys
import time

from pyasn1.codec.ber import decoder
from pyasn1.type import namedtype, tag, univ


def application(number, base):
    return type("App%d" % number, (base,), {
        "tagSet": base.tagSet.tagImplicitly(tag.Tag(tag.tagClassApplication, tag.tagFormatSimple, number))})


IpAddress = application(0, univ.OctetString)
Counter32 = application(1, univ.Integer)
Gauge32 = application(2, univ.Integer)
TimeTicks = application(3, univ.Integer)


class Value(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("integer", univ.Integer()),
        namedtype.NamedType("string", univ.OctetString()),
        namedtype.NamedType("oid", univ.ObjectIdentifier()),
        namedtype.NamedType("null", univ.Null()),
        namedtype.NamedType("ipAddress", IpAddress()),
        namedtype.NamedType("counter", Counter32()),
        namedtype.NamedType("gauge", Gauge32()),
        namedtype.NamedType("timeTicks", TimeTicks()))


class VarBind(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("name", univ.ObjectIdentifier()),
        namedtype.NamedType("value", Value()))


class VarBindList(univ.SequenceOf):
    componentType = VarBind()


class ResponsePDU(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, 2))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("requestId", univ.Integer()),
        namedtype.NamedType("errorStatus", univ.Integer()),
        namedtype.NamedType("errorIndex", univ.Integer()),
        namedtype.NamedType("varBinds", VarBindList()))


class Message(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("version", univ.Integer()),
        namedtype.NamedType("community", univ.OctetString()),
        namedtype.NamedType("pdu", ResponsePDU()))


def main():
    seconds = float(sys.argv[1])
    print("peer: pyasn1 %s BER decoder with the SNMP message definition, %.1f s per case" % (
        __import__("pyasn1").__version__, seconds))
    for argument in sys.argv[2:]:
        name, path = argument.split("=", 1)
        with open(path, "rb") as f:
            datagram = f.read()
        message, rest = decoder.decode(datagram, asn1Spec=Message())
        assert not rest, "%s: %d bytes left over" % (name, len(rest))
        bindings = len(message["pdu"]["varBinds"])
        count, start = 0, time.perf_counter()
        while True:
            for _ in range(100):
                decoder.decode(datagram, asn1Spec=Message())
            count += 100
            elapsed = time.perf_counter() - start
            if elapsed >= seconds:
                break
        print("%-34s %5d bytes %3d values %8.3f MB/s  %9.0f replies/s" % (
            name, len(datagram), bindings, count * len(datagram) / elapsed / 1e6, count / elapsed))


if __name__ == "__main__":
    main()
