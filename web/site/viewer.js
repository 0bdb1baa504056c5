// Before and after, one over the other: the result shows right of a divider that the pointer
// drags anywhere on the picture, and the keyboard moves when the divider has the focus (arrows,
// Page Up and Page Down, Home and End).

export class Comparison {
  constructor(stage) {
    this.stage = stage;
    this.before = stage.querySelector('canvas.before');
    this.after = stage.querySelector('canvas.after');
    this.divider = stage.querySelector('.divider');
    this.position = 0.5;
    this.dragging = false;

    stage.addEventListener('pointerdown', (event) => {
      if (this.after.hidden || event.button !== 0) return;
      this.dragging = true;
      stage.setPointerCapture(event.pointerId);
      this.moveTo(event.clientX);
      this.divider.focus({preventScroll: true});
      event.preventDefault();
    });
    stage.addEventListener('pointermove', (event) => { if (this.dragging) this.moveTo(event.clientX); });
    const stop = () => { this.dragging = false; };
    stage.addEventListener('pointerup', stop);
    stage.addEventListener('pointercancel', stop);
    this.divider.addEventListener('keydown', (event) => {
      const steps = {ArrowLeft: -0.02, ArrowRight: 0.02, ArrowDown: -0.02, ArrowUp: 0.02, PageDown: -0.1, PageUp: 0.1};
      if (event.key in steps) this.setPosition(this.position + steps[event.key]);
      else if (event.key === 'Home') this.setPosition(0);
      else if (event.key === 'End') this.setPosition(1);
      else return;
      event.preventDefault();
    });
  }

  // Shows a picture (ImageData) as it was, with no result.
  showBefore(image) {
    for (const canvas of [this.before, this.after]) {
      canvas.width = image.width;
      canvas.height = image.height;
    }
    this.before.getContext('2d').putImageData(image, 0, 0);
    this.stage.style.aspectRatio = `${image.width} / ${image.height}`;
    this.stage.style.setProperty('--ratio', String(image.width / image.height));
    this.stage.hidden = false;
    this.showAfter(null);
  }

  // Shows a result beside the picture, or none.
  showAfter(image) {
    const shown = image !== null;
    if (shown) this.after.getContext('2d').putImageData(image, 0, 0);
    this.after.hidden = !shown;
    this.divider.hidden = !shown;
    this.stage.classList.toggle('compared', shown);
    this.setPosition(this.position);
  }

  moveTo(clientX) {
    const box = this.stage.getBoundingClientRect();
    this.setPosition((clientX - box.left) / box.width);
  }

  setPosition(fraction) {
    this.position = Math.min(1, Math.max(0, fraction));
    const percent = Math.round(this.position * 1000) / 10;
    this.after.style.clipPath = `inset(0 0 0 ${percent}%)`;
    this.divider.style.left = `${percent}%`;
    this.divider.setAttribute('aria-valuenow', String(Math.round(percent)));
    this.divider.setAttribute('aria-valuetext', `${Math.round(percent)} % before, ${Math.round(100 - percent)} % after`);
  }
}
