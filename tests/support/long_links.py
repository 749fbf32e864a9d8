# SPDX-License-Identifier: MIT
"""Long links for the window's tests on a real display: the Thunder link of
a real-looking address of many megabytes, from a fixed seed."""

import base64
import random

MIB = 1 << 20
URL_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/?=&%"


def thunder_link(size, seed, head="http://dl3.example.com/files/2024/"):
    """The Thunder link (bytes) of an address of `size` bytes that starts with `head`."""
    rng = random.Random(seed)
    parts = [head]
    remaining = size - len(head)
    while remaining > 0:
        count = min(remaining, MIB)
        parts.append("".join(rng.choices(URL_CHARACTERS, k=count)))
        remaining -= count
    address = "".join(parts).encode("ascii")
    return b"thunder://" + base64.b64encode(b"AA" + address + b"ZZ")
