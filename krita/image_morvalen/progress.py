"""A long run on a worker thread behind Krita's progress dialog, with Cancel."""

import threading

from PyQt5.QtCore import QEventLoop, Qt, QTimer
from PyQt5.QtWidgets import QProgressDialog

# Where each stage lies in the whole run: the growth is most of it.
STAGES = {"seeding": (0.0, 0.1, "Planting seeds..."), "infecting": (0.1, 0.95, "Growing..."),
          "post-processing": (0.95, 1.0, "Finishing...")}
STEPS = 1000


def run_with_progress(parent, work, cancelled_error: type) -> bool:
    """Runs work(progress) on a worker thread while Krita's window stays live. `progress` is the
    callable morvalen.paint takes. True when the work ended, False when the user cancelled it
    (the work raised `cancelled_error`); anything else the work raised is raised here."""
    dialog = QProgressDialog("Starting...", "Cancel", 0, STEPS, parent)
    dialog.setWindowTitle("Image Morvalen")
    dialog.setWindowModality(Qt.WindowModal)
    dialog.setMinimumDuration(400)
    dialog.setAutoClose(False)
    dialog.setAutoReset(False)
    cancelled = threading.Event()
    dialog.canceled.connect(cancelled.set)
    state = {"stage": "seeding", "fraction": 0.0, "failure": None}

    def progress(stage, fraction):
        state["stage"], state["fraction"] = stage, fraction
        return not cancelled.is_set()

    def run():
        try:
            work(progress)
        except BaseException as failure:  # handed to Krita's thread
            state["failure"] = failure

    worker = threading.Thread(target=run, name="Image Morvalen", daemon=True)
    loop = QEventLoop()
    timer = QTimer()

    def update():
        start, end, text = STAGES.get(state["stage"], STAGES["seeding"])
        dialog.setLabelText(text)
        dialog.setValue(int(STEPS * (start + (end - start) * state["fraction"])))
        if not worker.is_alive():
            loop.quit()

    timer.timeout.connect(update)
    timer.start(50)
    worker.start()
    loop.exec_()
    timer.stop()
    dialog.close()
    failure = state["failure"]
    if failure is not None and not isinstance(failure, cancelled_error):
        raise failure
    return failure is None
