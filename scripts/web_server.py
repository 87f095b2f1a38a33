#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1 with the headers the web build needs.

The player's output thread is a Web Worker on shared memory, which browsers allow only on a
cross-origin isolated page: every response carries COOP and COEP. Usage:
    scripts/web_server.py [--port N] [DIR]        (defaults: port 8019, build-web/bin)
"""
import argparse
import functools
import http.server
import os


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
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
    handler = functools.partial(IsolatedHandler, directory=args.dir)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        print(f"serving {os.path.abspath(args.dir)} on http://127.0.0.1:{server.server_port}/",
              flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
