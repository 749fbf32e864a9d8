# SPDX-License-Identifier: MIT
from typing import BinaryIO, Iterator, Union

from ._korvel import Conversion as Conversion
from ._korvel import Link as Link
from ._korvel import LinkError as LinkError
from ._korvel import convert as convert
from ._korvel import decode as decode
from ._korvel import encode as encode

__all__: list[str]
__version__: str

class LinkWarning(UserWarning): ...

def scan(data: Union[bytes, bytearray, memoryview, str, BinaryIO], tolerant: bool = True,
         charset: str = "auto") -> Iterator[Link]: ...
