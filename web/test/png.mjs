// Reading the PNG files that morvalen-host and the page write (8 or 16 bits, grey or colour,
// with or without alpha, not interlaced) into 16-bit RGBA, to compare them pixel by pixel.
import {inflateSync} from 'node:zlib';

export function readPng(bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => bytes[i] === b)) throw new Error('not a PNG file');
  let header = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12]};
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const {width, height, depth, colour, interlace} = header;
  const channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour];
  if (!channels || (depth !== 8 && depth !== 16) || interlace) throw new Error(`PNG kind ${colour}/${depth}/${interlace} not read here`);
  const raw = inflateSync(Buffer.concat(data));
  const step = channels * depth / 8;
  const rowBytes = width * step;
  const rgba = new Uint16Array(width * height * 4);
  let above = new Uint8Array(rowBytes);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (rowBytes + 1)];
    const row = Uint8Array.from(raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1)));
    for (let i = 0; i < rowBytes; ++i) {
      const a = i >= step ? row[i - step] : 0, b = above[i], c = i >= step ? above[i - step] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + predicted) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      const sample = (c) => {
        const at = (x * channels + c) * depth / 8;
        return depth === 16 ? (row[at] << 8) | row[at + 1] : row[at] * 257;
      };
      const out = (y * width + x) * 4;
      const grey = channels <= 2;
      for (let c = 0; c < 3; ++c) rgba[out + c] = sample(grey ? 0 : c);
      rgba[out + 3] = channels === 2 || channels === 4 ? sample(channels - 1) : 0xffff;
    }
    above = row;
  }
  return {width, height, rgba};
}
