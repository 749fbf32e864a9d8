# SPDX-License-Identifier: MIT
# Types of korvel's compiled part (korvel_module.cpp), re-exported by korvel.
from typing import NamedTuple, Optional, Union

from typing_extensions import Buffer

library_version: str

class Error(Exception): ...

class LinkError(Error, ValueError):
    reason: str

class Conversion(NamedTuple):
    flashget: str
    qqdl: str
    thunder: str
    plain: str
    address_bytes: bytes
    repairs: list[str]
    form: str
    warnings: list[str]

class Link(NamedTuple):
    offset: int
    link: str
    address: str
    repairs: list[str]

def encode(address: Union[str, bytes], form: str, charset: str = "auto") -> str: ...
def decode(link: Union[str, bytes], charset: str = "auto", tolerant: bool = False) -> str: ...
def convert(text: Union[str, bytes], charset: str = "auto", tolerant: bool = False) -> Conversion: ...

class Scanner:
    def __init__(self, tolerant: bool, charset: str) -> None: ...
    def feed(self, data: Buffer) -> list[Union[Link, str]]: ...
    def finish(self) -> list[Union[Link, str]]: ...
