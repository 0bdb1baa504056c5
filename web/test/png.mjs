// Reading the PNG files that morvalen-host and the page write (8 or 16 bits, grey or colour,
// with or without alpha, not interlaced) into 16-bit RGBA, to compare them pixel by pixel; and
// writing a picture for the page to read.
import {deflateSync, inflateSync} from 'node:zlib';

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

const CRC_TABLE = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// An 8-bit RGBA PNG of `rgba` (4 bytes a pixel, rows top-down).
export function writePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) raw.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, {level: 1})), chunk('IEND', Buffer.alloc(0))]);
}
