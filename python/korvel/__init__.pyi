# SPDX-License-Identifier: MIT
from typing import BinaryIO, Iterator, Union

from _typeshed import ReadableBuffer as _Buffer

from ._korvel import ArgumentError as ArgumentError
from ._korvel import ArgumentTypeError as ArgumentTypeError
from ._korvel import BusyError as BusyError
from ._korvel import Conversion as Conversion
from ._korvel import Error as Error
from ._korvel import Link as Link
from ._korvel import LinkError as LinkError
from ._korvel import OutOfMemoryError as OutOfMemoryError
from ._korvel import convert as convert
from ._korvel import decode as decode
from ._korvel import encode as encode
from ._korvel import library_version as library_version

__all__: list[str]
__version__: str

class LinkWarning(UserWarning): ...
class DamageWarning(UserWarning): ...

def scan(data: Union[_Buffer, str, BinaryIO], tolerant: bool = True,
         charset: str = "auto") -> Iterator[Link]: ...

class Scanner:
    def __init__(self, tolerant: bool = True, charset: str = "auto") -> None: ...
    def feed(self, data: Union[_Buffer, str]) -> list[Link]: ...
    def finish(self) -> list[Link]: ...
    def __enter__(self) -> "Scanner": ...
    def __exit__(self, *args: object) -> bool: ...
