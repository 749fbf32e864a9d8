# SPDX-License-Identifier: MIT
from typing import BinaryIO, Iterator, Union

from . import Link
from ._korvel_archive import ArchiveScanner as ArchiveScanner

__all__: list[str]

class ArchiveScan:
    damage: list[str]
    counts: dict[str, int]
    def __init__(self, file: BinaryIO, name: Union[str, bytes] = "-", charset: str = "auto") -> None: ...
    def __iter__(self) -> Iterator[bytes]: ...
    def links(self) -> Iterator[Link]: ...
