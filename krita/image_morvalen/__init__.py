"""Image Morvalen in Krita: Tools > Scripts > Image Morvalen... paints the active paint layer
into a new layer above it."""

from krita import Krita

from .extension import MorvalenExtension

Krita.instance().addExtension(MorvalenExtension(Krita.instance()))
