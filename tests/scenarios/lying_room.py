"""A lying room server for the page's checks: a proxy on 127.0.0.1 in
front of a real ladder-room, which passes everything through but what a
room says its lines are.  Each page is told apart by the host it was
opened on (ann.test, bob.test: tests/scenarios/chromium.py), and the check decides
what each is shown:

- view(host, lines): the lines a page on that host is shown, from the
  lines the proxy says the room took, in order;
- statement(host, text): the statement it is shown;
- keep_refused: a line the real room refuses (a reveal made against
  other commitments, a reveal before every commitment) is answered as
  taken all the same, and kept among the lines, as a server that stores
  what it likes would;
- drop(host, line): a line posted from that host that the proxy answers
  as taken and never passes on, as a server that drops a reveal would.

Its lines are the real room's, in the order it took them, with the lines
it refused and kept where they were posted.  Every line posted through it
is recorded, with the host that posted it, in `posted`."""

import base64
import hashlib
import http.client
import http.server
import re
import threading
import time

ROOM = re.compile(r'^(/r/[0-9a-f]{32})(/[a-z]*)?(\?.*)?$')
GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11'


class LyingRoom:
    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.view = lambda host, lines: lines
        self.statement = lambda host, text: text
        self.keep_refused = False
        self.drop = lambda host, line: False
        self.posted = []  # (host, room path, line)
        self.lines = {}  # room path -> lines, as the proxy says the room took them
        self.lock = threading.RLock()
        self.stopped = False
        proxy = self

        class handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def host(self):
                return (self.headers.get('Host') or '').split(':')[0].split('.')[0]

            def do_GET(self):
                found = ROOM.match(self.path)
                if found and found.group(2) == '/transcript':
                    statement, lines = proxy.room(found.group(1))
                    self.answer(200, proxy.statement(self.host(), statement) +
                                ''.join(line + '\n' for line in proxy.view(self.host(), lines)))
                elif found and found.group(2) == '/events':
                    self.events(found.group(1), int(re.search(r'after=(\d+)', found.group(3) or '').group(1)))
                else:
                    self.forward()

            def do_POST(self):
                found = ROOM.match(self.path)
                if not (found and found.group(2) == '/lines'):
                    self.forward()
                    return
                line = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
                path = found.group(1)
                with proxy.lock:
                    proxy.posted.append((self.host(), path, line))
                    if proxy.drop(self.host(), line):
                        self.answer(200, 'taken\n')
                        return
                    status, body, headers = proxy.request('POST', self.path, line.encode())
                    proxy.room(path)
                    if status == 409 and proxy.keep_refused:
                        proxy.lines[path].append(line)
                        status, body = 200, b'taken\n'
                # The refusal's code, by which the page words it.
                extra = [(key, value) for key, value in headers if key == 'Ladder-Refusal'] if status != 200 else []
                self.answer(status, body.decode(), extra=extra)

            def answer(self, status, text, content_type='text/plain; charset=utf-8', extra=()):
                body = text.encode() if isinstance(text, str) else text
                self.send_response(status)
                self.send_header('Content-Type', content_type)
                self.send_header('Content-Length', str(len(body)))
                for key, value in extra:
                    self.send_header(key, value)
                self.end_headers()
                self.wfile.write(body)

            def forward(self):
                length = int(self.headers.get('Content-Length', 0))
                body = self.rfile.read(length) if length else None
                status, text, headers = proxy.request(self.command, self.path, body)
                extra = [(key, value) for key, value in headers if key == 'Location']
                self.answer(status, text, dict(headers).get('Content-Type', 'text/plain'), extra)

            # The room's lines over a WebSocket, as ladder-room sends them
            # ("NUMBER LINE", a text frame each), from the lines this page
            # is shown.  When what it is shown changes otherwise than by
            # new lines at the end, the socket closes, as a server's
            # restart would close it.
            def events(self, path, after):
                accept = base64.b64encode(hashlib.sha1((self.headers['Sec-WebSocket-Key'] + GUID).encode()).digest())
                self.send_response(101)
                self.send_header('Upgrade', 'websocket')
                self.send_header('Connection', 'Upgrade')
                self.send_header('Sec-WebSocket-Accept', accept.decode())
                self.end_headers()
                self.close_connection = True
                sent = None
                try:
                    while not proxy.stopped:
                        shown = proxy.view(self.host(), proxy.room(path)[1])
                        if sent is not None and shown[:len(sent)] != sent:
                            return
                        for number in range(len(sent) if sent is not None else after, len(shown)):
                            self.frame(f'{number} {shown[number]}'.encode())
                        sent = shown
                        time.sleep(0.05)
                except OSError:
                    return

            def frame(self, payload):
                size = len(payload)
                head = bytes([0x81, size]) if size < 126 else bytes([0x81, 126]) + size.to_bytes(2, 'big')
                self.wfile.write(head + payload)
                self.wfile.flush()

        class server(http.server.ThreadingHTTPServer):
            # A page that goes away mid-answer is no fault of the proxy's.
            def handle_error(self, request, address):
                pass

        self.server = server(('127.0.0.1', 0), handler)
        self.server.daemon_threads = True
        self.port = self.server.server_port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection('127.0.0.1', self.upstream, timeout=10)
        try:
            connection.request(method, path, body=body)
            answer = connection.getresponse()
            return answer.status, answer.read(), answer.getheaders()
        finally:
            connection.close()

    def room(self, path):
        """The room's statement, and its lines as the proxy says the room
        took them: every line the real room took is added, in its order,
        where the proxy first hears of it."""
        with self.lock:
            text = self.request('GET', path + '/transcript')[1].decode()
            lines = text.splitlines()
            first = next((i for i, line in enumerate(lines) if re.match(r'(commit|reveal)[ :]', line)), len(lines))
            kept = self.lines.setdefault(path, [])
            for line in lines[first:]:
                if line not in kept:
                    kept.append(line)
            return ''.join(line + '\n' for line in lines[:first]), list(kept)

    def stop(self):
        self.stopped = True
        self.server.shutdown()
