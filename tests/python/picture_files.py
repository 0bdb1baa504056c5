"""Pictures as files for the tests: binary PPM (which morvalen-host reads) and the BMP files it
writes, as uint8 arrays of height x width x 3 (red, green, blue)."""

import pathlib
import struct

import numpy as np


def read_ppm(path: pathlib.Path) -> np.ndarray:
    data = pathlib.Path(path).read_bytes()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        start = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not a binary PPM of 8-bit samples")
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data, np.uint8, 3 * width * height, at + 1)
    return pixels.reshape(height, width, 3).copy()


def write_ppm(path: pathlib.Path, picture: np.ndarray) -> None:
    height, width = picture.shape[:2]
    pathlib.Path(path).write_bytes(b"P6\n%d %d\n255\n" % (width, height) + np.ascontiguousarray(picture).tobytes())


def read_bmp(path: pathlib.Path) -> np.ndarray:
    """An uncompressed BMP of 24 or 32 bits a pixel (BI_RGB or BI_BITFIELDS in blue, green, red order)."""
    data = pathlib.Path(path).read_bytes()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    (offset,) = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits not in (24, 32):
        raise ValueError(f"{path}: {bits} bits a pixel")
    row_bytes = (width * bits // 8 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, row_bytes * abs(height), offset).reshape(abs(height), row_bytes)
    pixels = rows[:, : width * bits // 8].reshape(abs(height), width, bits // 8)[:, :, 2::-1]
    return np.ascontiguousarray(pixels[::-1] if height > 0 else pixels)
