#!/usr/bin/env python3
"""Serves the web page's folder on this machine, as a real site should serve it.

The precompressed copies (.br, .gz) go out in place of a file where the browser takes them,
with Content-Encoding and Vary; every file has its own type (application/wasm for the
program, which browsers compile as it arrives only with that type); the page, the service
worker and every file whose name does not carry the build are revalidated on each load
(no-cache, with an ETag), and a file whose name carries the build (name.0123abcd.ext) is
kept for a year. Bound to 127.0.0.1: a browser allows the service worker there.

Usage: python3 web/serve.py [--port PORT] [FOLDER]   (PORT 8000, FOLDER build/web; port 0
picks a free one). The first line written says where the page is.
"""

import argparse
import email.utils
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.json': 'application/json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.txt': 'text/plain; charset=utf-8',
}
# The copies in the order they are preferred: (the Accept-Encoding name, the suffix).
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))
# A name that carries the build: a dot, eight or more hexadecimal digits, a dot.
BUILD_NAME = re.compile(r'\.[0-9a-f]{8,}\.[^/]+$')
LONG = 'public, max-age=31536000, immutable'


def accepted_encodings(header):
    """The encodings an Accept-Encoding header allows (q=0 refuses one)."""
    allowed = set()
    for part in (header or '').split(','):
        fields = [f.strip() for f in part.split(';')]
        name = fields[0].lower()
        quality = 1.0
        for field in fields[1:]:
            if field.startswith('q='):
                try:
                    quality = float(field[2:])
                except ValueError:
                    quality = 0.0
        if name and quality > 0:
            allowed.add(name)
    return allowed


class PageHandler(http.server.BaseHTTPRequestHandler):
    root = '.'
    protocol_version = 'HTTP/1.1'

    def version_string(self):
        return 'rugandor-serve'

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def file_for(self):
        """The file a request names, or None: never outside the folder, never a folder."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [p for p in path.split('/') if p not in ('', '.')]
        if '..' in parts or any('\\' in p or '\0' in p for p in parts):
            return None
        if path.endswith('/'):
            parts.append('index.html')
        file = os.path.join(self.root, *parts)
        return file if os.path.isfile(file) else None

    def answer(self, body):
        file = self.file_for()
        if file is None:
            self.send_error(404)
            return
        name = os.path.basename(file)
        sent = file
        headers = {'Content-Type': TYPES.get(os.path.splitext(name)[1], 'application/octet-stream')}
        copies = [(e, file + s) for e, s in ENCODINGS if os.path.isfile(file + s)]
        if copies:
            headers['Vary'] = 'Accept-Encoding'
            allowed = accepted_encodings(self.headers.get('Accept-Encoding'))
            for encoding, copy in copies:
                if encoding in allowed:
                    headers['Content-Encoding'] = encoding
                    sent = copy
                    break
        stat = os.stat(sent)
        headers['ETag'] = '"%x-%x-%s"' % (stat.st_size, stat.st_mtime_ns,
                                          headers.get('Content-Encoding', 'identity'))
        headers['Last-Modified'] = email.utils.formatdate(stat.st_mtime, usegmt=True)
        headers['Cache-Control'] = LONG if BUILD_NAME.search(name) else 'no-cache'
        tags = self.headers.get('If-None-Match')
        if tags and (tags.strip() == '*' or headers['ETag'] in [t.strip() for t in tags.split(',')]):
            self.send_response(304)
            for key in ('ETag', 'Cache-Control', 'Vary'):
                if key in headers:
                    self.send_header(key, headers[key])
            self.end_headers()
            return
        headers['Content-Length'] = str(stat.st_size)
        self.send_response(200)
        for key, value in headers.items():
            self.send_header(key, value)
        self.end_headers()
        if body:
            with open(sent, 'rb') as f:
                while True:
                    chunk = f.read(65536)
                    if not chunk:
                        break
                    self.wfile.write(chunk)

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        sys.stderr.write('%s %s\n' % (self.log_date_time_string(), format % args))


def main():
    parser = argparse.ArgumentParser(description='Serves the web page on 127.0.0.1.')
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('folder', nargs='?', default='build/web')
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.folder, 'index.html')):
        sys.exit('serve: no page in %s (make web builds it)' % options.folder)
    PageHandler.root = os.path.abspath(options.folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', options.port), PageHandler)
    print('Rugandor: http://127.0.0.1:%d/ (Ctrl+C ends)' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()
