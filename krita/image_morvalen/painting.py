"""Painting a Krita paint layer with Image Morvalen into a new layer above it.

A run in three steps, so that the dialog can paint on a worker thread while Krita stays
responsive: ``Job.read`` takes the layer's pixels and the selection (Krita's thread), ``Job.paint``
paints them (any thread; the GIL is released while the effect runs), ``Job.add_layer`` adds the
result as a new paint layer above the source (Krita's thread). ``paint_layer`` does all three.

What holds for a run: the painted area is the canvas, or the selection's bounding box on it, and
it is painted as morvalen-host --batch --contours paints it. Pixels outside the selection are
transparent in the new layer (alpha scaled by a soft selection's degree); alpha within is the
source's. The source layer is never written, and adding
the layer is the run's one undo step ("Add Layer"). A cancelled or failed run adds nothing.
"""

import dataclasses
from typing import Callable

import numpy as np

try:
    import morvalen
except ImportError:  # said when the user runs the plug-in, not when Krita loads it
    morvalen = None

NO_MODULE_MESSAGE = (
    "The Python module morvalen is not installed for Krita's Python. Install it with "
    "tools/install-krita-plugin.sh from Image Morvalen's sources, then restart Krita."
)

LAYER_KINDS = {
    "grouplayer": "a group layer",
    "vectorlayer": "a vector layer",
    "filelayer": "a file layer",
    "filterlayer": "a filter layer",
    "filllayer": "a fill layer",
    "clonelayer": "a clone layer",
}


class Refused(Exception):
    """A run that cannot start: the message says why, in words for the user."""


def check_layer(document, node) -> None:
    """Raises Refused when `node` of `document` is no layer the plug-in paints."""
    if morvalen is None:
        raise Refused(NO_MODULE_MESSAGE)
    if node is None:
        raise Refused("Choose a paint layer to paint first.")
    if node.type() != "paintlayer":
        kind = LAYER_KINDS.get(node.type(), "a mask" if node.type().endswith("mask") else "no paint layer")
        raise Refused(f"Image Morvalen paints paint layers, and “{node.name()}” is {kind}. "
                      "Choose a paint layer, or convert this one to a paint layer first.")
    if (node.colorModel(), node.colorDepth()) != ("RGBA", "U8") or \
            (document.colorModel(), document.colorDepth()) != ("RGBA", "U8"):
        raise Refused(f"Image Morvalen paints 8-bit RGB/Alpha layers, and “{node.name()}” is "
                      f"{node.colorModel()} {node.colorDepth()}. Convert it with Image > Convert Image "
                      "Color Space... first.")


def layer_name(look: str | None) -> str:
    return f"Image Morvalen: {look}" if look else "Image Morvalen"


@dataclasses.dataclass
class Job:
    document: object
    source: object
    x: int
    y: int
    bgra: np.ndarray  # height x width x 4, Krita's order for 8-bit RGBA; painted in place
    selection: np.ndarray | None  # height x width selection degrees, 0 to 255, or None for all

    @classmethod
    def read(cls, document, node) -> "Job":
        """The pixels of `node` under the canvas or the selection. Raises Refused for what the
        plug-in cannot paint."""
        check_layer(document, node)
        x, y, width, height = 0, 0, document.width(), document.height()
        selection = document.selection()
        if selection is not None:
            left, top = max(x, selection.x()), max(y, selection.y())
            right = min(x + width, selection.x() + selection.width())
            bottom = min(y + height, selection.y() + selection.height())
            if right <= left or bottom <= top:
                raise Refused("The selection lies outside the picture.")
            x, y, width, height = left, top, right - left, bottom - top
        pixels = bytearray(node.pixelData(x, y, width, height))
        bgra = np.frombuffer(pixels, np.uint8).reshape(height, width, 4)
        mask = None
        if selection is not None:
            mask = np.frombuffer(bytes(selection.pixelData(x, y, width, height)), np.uint8).reshape(height, width)
        return cls(document, node, x, y, bgra, mask)

    def paint(self, look: str | None, settings, seed: int | None,
              progress: Callable[[str, float], bool | None] | None = None) -> None:
        """Paints the pixels in place. Raises morvalen.Cancelled when `progress` cancels, and
        ValueError for settings the effect refuses."""
        rgb = self.bgra[:, :, 2::-1]
        morvalen.paint(rgb, look, settings, seed, contours=True, progress=progress, out=rgb)
        if self.selection is not None:
            alpha = self.bgra[:, :, 3].astype(np.uint16) * self.selection
            self.bgra[:, :, 3] = (alpha + 127) // 255
            self.bgra[self.selection == 0] = 0

    def add_layer(self, name: str):
        """The painted pixels as a new paint layer just above the source; the new layer."""
        layer = self.document.createNode(name, "paintlayer")
        height, width = self.bgra.shape[:2]
        layer.setPixelData(self.bgra.tobytes(), self.x, self.y, width, height)
        self.source.parentNode().addChildNode(layer, self.source)
        self.document.refreshProjection()
        return layer


def paint_layer(document, node, look: str | None = None, settings=None, seed: int | None = None,
                progress: Callable[[str, float], bool | None] | None = None):
    """Paints `node` of `document` into a new layer above it, named after the look; the new layer.
    `settings` and `seed` are those of morvalen.paint. Raises Refused, ValueError or
    morvalen.Cancelled, and then adds nothing."""
    job = Job.read(document, node)
    job.paint(look, settings, seed, progress)
    return job.add_layer(layer_name(look))
