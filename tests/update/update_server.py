#!/usr/bin/env python3
"""A loopback HTTPS update server for the update-check tests.

update_server.py CERT KEY MODE PORT_FILE LOG_FILE
MODE: a status code (202, 200, ...), "silent" (accepts connections and never answers),
or "late:SECONDS:STATUS" (answers after a delay).
Listens on 127.0.0.1 on a free port, writes the port to PORT_FILE, and appends one JSON line
per request (method, path, content type, body) to LOG_FILE. Stops by itself after 120 s.
"""
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time

cert, key, mode, port_file, log_file = sys.argv[1:6]

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        with open(log_file, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "contentType": self.headers.get("Content-Type"), "body": body}) + "\n")
        if mode.startswith("late:"):
            _, delay, status = mode.split(":")
            time.sleep(float(delay))
        else:
            status = mode
        status = int(status)
        self.send_response(status)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def serve_silently():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    publish(listener.getsockname()[1])
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def publish(port):
    with open(port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(port_file + ".tmp", port_file)


threading.Timer(120, lambda: os._exit(0)).start()

if mode == "silent":
    serve_silently()
else:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    publish(server.server_address[1])
    server.serve_forever()
