#!/usr/bin/env python3
"""A scripted SNMP agent on a loopback UDP port, for tests.

Usage: scripted_agent.py SCRIPT.json
The script is a list of rounds; each round is a list of datagrams as hexadecimal text. For the
n-th request received, the agent sends the datagrams of the n-th round back to its sender, in
order (an empty round sends nothing). Wherever a datagram holds the bytes DE AD BE EF, the first
such place becomes the request-id of the request being answered. Past the last round, requests
are not answered.

Prints "port N" once listening and "answered N" after each round, one line each.
"""
import json
import socket
import sys

MARKER = bytes.fromhex("DEADBEEF")


def read_length(data, i):
    first = data[i]
    i += 1
    if first < 0x80:
        return first, i
    count = first & 0x7F
    return int.from_bytes(data[i:i + count], "big"), i + count


def request_id(data):
    """The request-id of an SNMPv1 request as 4 bytes, or None when it cannot be found."""
    try:
        i = 1
        _, i = read_length(data, i)  # message SEQUENCE
        for _ in range(2):  # version, community
            i += 1
            length, i = read_length(data, i)
            i += length
        i += 1
        _, i = read_length(data, i)  # PDU header
        if data[i] != 0x02:
            return None
        length, i = read_length(data, i + 1)
        return int.from_bytes(data[i:i + length], "big").to_bytes(4, "big")
    except IndexError:
        return None


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        rounds = json.load(f)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print("port", sock.getsockname()[1], flush=True)
    for number, datagrams in enumerate(rounds, start=1):
        request, sender = sock.recvfrom(65535)
        rid = request_id(request) or bytes(4)
        for text in datagrams:
            reply = bytes.fromhex(text)
            reply = reply.replace(MARKER, rid, 1)
            sock.sendto(reply, sender)
        print("answered", number, flush=True)
    # Stay until killed, so that later requests go unanswered rather than refused.
    while True:
        sock.recvfrom(65535)


if __name__ == "__main__":
    main()
