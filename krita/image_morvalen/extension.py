"""The plug-in's place in Krita: Tools > Scripts > Image Morvalen..., and what it does."""

from krita import Extension, Krita
from PyQt5.QtWidgets import QDialog, QMessageBox

from . import painting
from .progress import run_with_progress

ACTION_ID = "image_morvalen"


class MorvalenExtension(Extension):
    def setup(self):
        pass

    def createActions(self, window):
        action = window.createAction(ACTION_ID, "Image Morvalen...", "tools/scripts")
        action.setToolTip("Paint the active layer with Image Morvalen into a new layer above it")
        action.triggered.connect(self.paintActiveLayer)

    def paintActiveLayer(self):
        krita = Krita.instance()
        window = krita.activeWindow()
        parent = window.qwindow() if window is not None else None
        document = krita.activeDocument()
        if document is None:
            QMessageBox.information(parent, "Image Morvalen", "Open a picture first.")
            return
        node = document.activeNode()
        try:
            painting.check_layer(document, node)
        except painting.Refused as refused:
            QMessageBox.warning(parent, "Image Morvalen", str(refused))
            return

        from .dialog import MorvalenDialog  # Qt widgets only once the user asks for them

        dialog = MorvalenDialog(painting.morvalen, krita, parent)
        if dialog.exec_() != QDialog.Accepted:
            return
        request = dialog.request()
        try:
            job = painting.Job.read(document, node)
            finished = run_with_progress(
                parent, lambda progress: job.paint(request.look, request.settings, request.seed, progress),
                painting.morvalen.Cancelled)
        except (painting.Refused, ValueError, MemoryError) as refused:
            QMessageBox.warning(parent, "Image Morvalen", str(refused))
            return
        if finished:
            document.setActiveNode(job.add_layer(painting.layer_name(request.look)))
