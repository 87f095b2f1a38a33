#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1, as any static host would serve the web build.

The pages need no special headers (no cross-origin isolation): any static server does, and so
does file://. This one adds only caching that suits files whose names do not change between
builds: every response says "no-cache", so a browser keeps its copy and asks each time whether it
is still current (a 304 when it is), and a new build is never hidden behind an old one. Usage:
    scripts/web_server.py [--port N] [DIR]        (defaults: port 8019, build-web/bin)
"""
import argparse
import functools
import http.server
import os


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".xm": "audio/x-xm"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        if str(code)[0] in "45":  # only what went wrong: tests make hundreds of requests
            super().log_request(code, size)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-web", "bin")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8019)
    parser.add_argument("dir", nargs="?", default=root)
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.dir)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        print(f"serving {os.path.abspath(args.dir)} on http://127.0.0.1:{server.server_port}/",
              flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
