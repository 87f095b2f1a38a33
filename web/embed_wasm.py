#!/usr/bin/env python3
"""Writes TEMPLATE with its '@VEX_CORE_WASM@' replaced by WASM's bytes in base64, as OUT.

A file:// page may load scripts but fetch nothing, so the core travels inside a script.
Usage: embed_wasm.py TEMPLATE WASM OUT
"""
import base64
import sys

template, wasm, out = sys.argv[1:4]
text = open(template, encoding="utf-8").read()
if text.count("@VEX_CORE_WASM@") != 1:
    sys.exit(f"{template}: needs exactly one @VEX_CORE_WASM@")
data = base64.b64encode(open(wasm, "rb").read()).decode("ascii")
with open(out, "w", encoding="utf-8") as f:
    f.write(text.replace("@VEX_CORE_WASM@", data))
