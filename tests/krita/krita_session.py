"""Runs the plug-in's painting inside a headless Krita, for test_krita_plugin.py.

    kritarunner -s krita_session OUT_FOLDER PICTURE LOOK SEED SETTINGS

Opens PICTURE and paints its layer through image_morvalen.painting: once whole, once within a
rectangular selection, once cancelled, and on a group, a vector and a file layer. It writes what
Krita holds afterwards into OUT_FOLDER: the layers' pixels as .npy files (Krita's BGRA order)
and results.json, which says "finished" only when the script reached its end (kritarunner exits
0 whatever happens).
"""

import json
import pathlib
import traceback

import numpy as np
from krita import Krita, Selection

import morvalen
from image_morvalen import painting

SELECTION = (100, 50, 200, 120)  # x, y, width, height


def pixels(node, document) -> np.ndarray:
    data = bytes(node.pixelData(0, 0, document.width(), document.height()))
    return np.frombuffer(data, np.uint8).reshape(document.height(), document.width(), 4)


def layer_names(document) -> list[str]:
    return [node.name() for node in document.rootNode().childNodes()]


def attempt(run) -> str | None:
    """The name and message of what `run` raised, or None."""
    try:
        run()
    except Exception as error:
        return f"{type(error).__name__}: {error}"
    return None


def session(out: pathlib.Path, picture: str, look: str, seed: int, settings: str) -> dict:
    document = Krita.instance().openDocument(picture)
    source = next(node for node in document.topLevelNodes() if node.type() == "paintlayer")
    results = {"source_name": source.name(), "layers_before": layer_names(document)}
    np.save(out / "source.npy", pixels(source, document))

    whole = painting.paint_layer(document, source, look, settings, seed)
    document.waitForDone()
    np.save(out / "whole.npy", pixels(whole, document))
    results["layers_after_whole"] = layer_names(document)

    selection = Selection()
    selection.select(*SELECTION, 255)
    document.setSelection(selection)
    results["layers_with_selection"] = layer_names(document)
    selected = painting.paint_layer(document, source, look, settings, seed)
    document.waitForDone()
    np.save(out / "selected.npy", pixels(selected, document))
    results["selection"] = SELECTION
    results["layers_after_selection"] = layer_names(document)

    results["cancelled"] = attempt(lambda: painting.paint_layer(document, source, look, settings, seed,
                                                                lambda stage, fraction: stage == "seeding"))
    results["layers_after_cancel"] = layer_names(document)

    root = document.rootNode()
    others = {
        "group": document.createGroupLayer("a group"),
        "vector": document.createVectorLayer("a vector layer"),
        "file": document.createFileLayer("a file layer", picture, "None"),
    }
    for node in others.values():
        root.addChildNode(node, None)
    results["layers_before_refusals"] = layer_names(document)
    results["refused"] = {kind: attempt(lambda node=node: painting.paint_layer(document, node, look, None, seed))
                          for kind, node in others.items()}
    results["layers_after_refusals"] = layer_names(document)
    results["module_version"] = morvalen.__version__
    document.close()
    return results


def __main__(args):
    out = pathlib.Path(args[0])
    try:
        results = session(out, args[1], args[2], int(args[3]), args[4])
        results["finished"] = True
    except Exception:
        results = {"finished": False, "error": traceback.format_exc()}
    (out / "results.json").write_text(json.dumps(results, indent=1))
