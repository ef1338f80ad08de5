#!/usr/bin/env python3
"""A scripted UPnP gateway for tests: answers SSDP searches on 239.255.255.250:1900 and serves a
description and counter answers over HTTP.

Usage: scripted_gateway.py BEHAVIOUR HTTP_PORT [COUNT]
  method2      the standard actions answer zeros, GetAddonInfos answers moving totals
  zeros        every counter answer is 0 (both methods)
  fault        every counter request gets a SOAP fault (status 500)
  noservice    the description names no WANCommonInterfaceConfig service
  slow         counter answers come after 15 s (past the 10 s time-out)
  failing      counter requests are cut off without an answer
  garbage      like method1 with moving totals, and the SSDP socket also sends malformed datagrams
  method1      the standard actions answer moving totals
COUNT gateways (default 1) listen on HTTP_PORT, HTTP_PORT+1, ...; all answer each search.
Prints one "REQUEST <port> <path> <soapaction>" line per HTTP request, flushed.
"""
import http.server
import socket
import socketserver
import struct
import sys
import threading
import time

behaviour = sys.argv[1]
first_port = int(sys.argv[2])
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1
started = time.monotonic()
lock = threading.Lock()


def log(text):
    with lock:
        print(text, flush=True)


def description(port):
    service = ("<service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
               "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><SCPDURL>/WANCfg.xml</SCPDURL>"
               "<controlURL>/upnp/control/WANCommonIFC1</controlURL><eventSubURL>/evt</eventSubURL></service>")
    if behaviour == "noservice":
        service = ("<service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
                   "<controlURL>/l3f</controlURL></service>")
    return ("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
            "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
            "<friendlyName>Scripted %d</friendlyName><manufacturer>Test</manufacturer>"
            "<modelName>Scripted Gateway</modelName><serviceList>%s</serviceList></device></root>"
            % (port, service)).encode()


def totals():
    # About 100 kB/s in and 10 kB/s out since the start.
    elapsed = time.monotonic() - started
    return int(5_000_000 + 100_000 * elapsed), int(700_000 + 10_000 * elapsed)


def envelope(body):
    return ("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Body>%s</s:Body></s:Envelope>" % body).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/xml"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        log("REQUEST %d %s -" % (self.server.server_address[1], self.path))
        if self.path == "/desc.xml":
            self.reply(200, description(self.server.server_address[1]))
        else:
            self.reply(200, b"<scpd/>")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        action = self.headers.get("SOAPACTION") or self.headers.get("SoapAction") or "-"
        log("REQUEST %d %s %s" % (self.server.server_address[1], self.path, action))
        received, sent = totals()
        if behaviour == "zeros" or (behaviour == "method2" and not action.endswith("GetAddonInfos")):
            received = sent = 0
        if behaviour == "fault":
            self.reply(500, envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
                                     "</faultstring></s:Fault>"))
        elif behaviour == "slow":
            time.sleep(15)
            self.reply(200, envelope("<NewTotalBytesReceived>1</NewTotalBytesReceived>"))
        elif behaviour == "failing":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif action.endswith("GetAddonInfos"):
            self.reply(200, envelope("<u:GetAddonInfosResponse><NewTotalBytesSent>%d</NewTotalBytesSent>"
                                     "<NewTotalBytesReceived>%d</NewTotalBytesReceived></u:GetAddonInfosResponse>"
                                     % (sent, received)))
        elif action.endswith("GetTotalBytesSent"):
            self.reply(200, envelope("<u:R><NewTotalBytesSent>%d</NewTotalBytesSent></u:R>" % sent))
        else:
            self.reply(200, envelope("<u:R><NewTotalBytesReceived>%d</NewTotalBytesReceived></u:R>" % received))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def ssdp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 1900))
    membership = struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("127.0.0.1"))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    log("SSDP READY")
    while True:
        data, sender = sock.recvfrom(65535)
        if not data.startswith(b"M-SEARCH"):
            continue
        log("SEARCH " + data.decode(errors="replace").replace("\r\n", "|"))
        if behaviour == "garbage":
            for junk in (b"", b"\xff\xfe\x00garbage", b"LOCATION:", b"HTTP/1.1 200 OK\r\nlocation: //\r\n",
                         b"x" * 1400, b"HTTP/1.1 200 OK\r\nLOCATION: http://:1/x\r\n\r\n"):
                sock.sendto(junk, sender)
        for port in range(first_port, first_port + count):
            for st in ("upnp:rootdevice", "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                       "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"):
                answer = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nEXT:\r\nST: %s\r\n"
                          "USN: uuid:%d::%s\r\nSERVER: Linux UPnP/1.1 Scripted/1\r\n"
                          "LOCATION: http://127.0.0.1:%d/desc.xml\r\n\r\n" % (st, port, st, port))
                sock.sendto(answer.encode(), sender)


for port in range(first_port, first_port + count):
    server = Server(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
ssdp()
