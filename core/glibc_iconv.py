# SPDX-License-Identifier: MIT
"""The C library's character converter (iconv) through ctypes, for the scripts
that read korvel's charset tables off it."""
import ctypes
import ctypes.util
import os
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)] * 2
FAILED = ctypes.c_size_t(-1).value


def converter(to, source):
    """A converter from `source` to `to`; the script ends with a message when the C library has none."""
    cd = libc.iconv_open(to, source)
    if cd is None or cd == FAILED:
        program = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        sys.exit(f"{program}: the C library cannot convert {source.decode()} to {to.decode()}")
    return cd


def convert(cd, data):
    """What the converter writes for `data` when it takes all of it, else None.
    The converter's state is reset after each call, so that calls do not depend
    on each other."""
    source = ctypes.create_string_buffer(data, len(data))
    target = ctypes.create_string_buffer(16)
    in_at, in_left = ctypes.c_char_p(ctypes.addressof(source)), ctypes.c_size_t(len(data))
    out_at, out_left = ctypes.c_char_p(ctypes.addressof(target)), ctypes.c_size_t(16)
    result = libc.iconv(cd, ctypes.byref(in_at), ctypes.byref(in_left), ctypes.byref(out_at), ctypes.byref(out_left))
    libc.iconv(cd, None, None, None, None)
    if result == FAILED or in_left.value != 0:
        return None
    return target.raw[: 16 - out_left.value]
