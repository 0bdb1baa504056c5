"""Image Morvalen for numpy: a painterly effect driven by a cellular automaton.

Seeds are planted on a picture, cells grow in sweeps by growth rules and paint what they
infect. ``paint`` takes a uint8 array (height x width x 3 or 4) and returns the painted one,
with the pixels ``morvalen-host --batch`` paints for the same picture, settings and seed:

>>> import morvalen
>>> painted = morvalen.paint(photo, look="impasto", seed=7)

``looks()`` lists the bundled looks, ``controls()`` the tool window's controls that settings
name, and ``values()`` what a look and settings give each control.
"""

from ._morvalen import Cancelled, Control, Look, __version__, controls, looks, paint, values

__all__ = ["Cancelled", "Control", "Look", "__version__", "controls", "looks", "paint", "values"]

# help() and repr() name the package, not its compiled core.
for _public in (Cancelled, Control, Look, controls, looks, paint, values):
    _public.__module__ = __name__
del _public
