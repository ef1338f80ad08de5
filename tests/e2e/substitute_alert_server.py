#!/usr/bin/env python3
"""A stand-in for the alert server and the push service, for end-to-end runs of the alert controller.

Usage: substitute_alert_server.py RECORD PUSH_KEY DEVICES_JSON ADDRESS:PORT...

Serves HTTP on every ADDRESS:PORT (bound to that address alone, never the wildcard) and answers
only what the program relies on:
  GET  /tfsm.php, /ufsm.php, /srsm.php, /nrsm.php   "Mail Sent" (the e-mail relay)
  POST /pns/rfk.php                                 PUSH_KEY, the push key's text
  POST /pns/rdt.php                                 the contents of DEVICES_JSON (a JSON array)
  POST /fcm/send                                    200 with a small JSON result (the push service)
anything else 404.

Every request, answered or not, is appended to RECORD as one JSON line when its answer has been
sent: {"seq", "time", "server" (the address:port it came to), "method", "path", "query" (a list
of [key, value] pairs in order, percent-decoded), "raw_target", "headers" (a list of [name,
value]), "body" (text), "status"}. The line is flushed before the next request is read, so a
reader sees each request as soon as the program could have seen its answer.

When the file RECORD + ".refuse" exists, the e-mail paths answer 503 "Service Unavailable"
instead (the request is still recorded): a relay that is up but will not send.

When the file RECORD + ".hold" exists, the e-mail paths send "Mail Sent" without a length, record
the request and keep the connection open until that file goes: the server has answered, but the
program cannot know the answer is complete, so a kill then falls between the answer and its
acknowledgement.
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

EMAIL_PATHS = ("/tfsm.php", "/ufsm.php", "/srsm.php", "/nrsm.php")


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.count = 0

    def write(self, entry):
        with self.lock:
            self.count += 1
            entry = dict(entry, seq=self.count)
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
                f.flush()
                os.fsync(f.fileno())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    recorder = None
    push_key = ""
    devices = "[]"

    def log_message(self, format, *args):  # the record is the log
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _handle(self):
        body = self._body()
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        status, reply, kind = self._answer(split.path)
        hold = self.recorder.path + ".hold"
        held = split.path in EMAIL_PATHS and status == 200 and os.path.exists(hold)
        payload = reply.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        if held:
            # The body ends only when the connection closes.
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)
        self.wfile.flush()
        self._record(split, query, body, status)
        deadline = time.monotonic() + 60
        while held and os.path.exists(hold) and time.monotonic() < deadline:
            time.sleep(0.05)

    def _record(self, split, query, body, status):
        address, port = self.server.server_address[:2]
        self.recorder.write({
            "time": time.time(),
            "server": "%s:%d" % (address, port),
            "method": self.command,
            "path": split.path,
            "query": query,
            "raw_target": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
            "status": status,
        })

    def _answer(self, path):
        if path in EMAIL_PATHS:
            if os.path.exists(self.recorder.path + ".refuse"):
                return 503, "Service Unavailable", "text/plain; charset=utf-8"
            return 200, "Mail Sent", "text/html; charset=utf-8"
        if path == "/pns/rfk.php" and self.command == "POST":
            return 200, self.push_key, "text/plain; charset=utf-8"
        if path == "/pns/rdt.php" and self.command == "POST":
            return 200, self.devices, "application/json"
        if path == "/fcm/send" and self.command == "POST":
            return 200, '{"multicast_id":1,"success":1,"failure":0,"canonical_ids":0}', "application/json"
        return 404, "Not Found", "text/plain; charset=utf-8"

    def do_GET(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_HEAD(self):
        self._handle()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    record, key, devices_path = argv[0], argv[1], argv[2]
    with open(devices_path, encoding="utf-8") as f:
        devices = f.read()
    json.loads(devices)  # a broken fixture fails here, not in the program
    handler = type("Substitute", (Handler,), {"recorder": Recorder(record), "push_key": key, "devices": devices})
    servers = []
    for endpoint in argv[3:]:
        address, port = endpoint.rsplit(":", 1)
        servers.append(Server((address, int(port)), handler))
    threads = [threading.Thread(target=server.serve_forever, daemon=True) for server in servers]
    for thread in threads:
        thread.start()
    print("substitute alert server on %s" % ", ".join(argv[3:]), flush=True)
    try:
        for thread in threads:
            thread.join()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
