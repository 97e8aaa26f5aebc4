// The time line of a WebM file as MediaRecorder writes it: each track's type, and the time of
// every block (frame) in milliseconds, read from the EBML structure. Enough to tell whether a
// recording covers the time it ran, and how long the longest pause between two frames is.
const ID = {
  segment: 0x18538067,
  info: 0x1549a966,
  timecodeScale: 0x2ad7b1,
  tracks: 0x1654ae6b,
  trackEntry: 0xae,
  trackNumber: 0xd7,
  trackType: 0x83,
  cluster: 0x1f43b675,
  clusterTimecode: 0xe7,
  blockGroup: 0xa0,
  block: 0xa1,
  simpleBlock: 0xa3,
};
// Elements whose content is read as if it stood in their place; MediaRecorder writes segments
// and clusters of unknown size, which this way need no size.
const OPENED = new Set([ID.segment, ID.info, ID.tracks, ID.trackEntry, ID.cluster, ID.blockGroup]);
const TRACK_TYPES = { 1: "video", 2: "audio" };

// A variable-length integer at `at`: its value (the length marker dropped unless keepMarker)
// and its length in bytes; an unknown size reads as null.
function vint(bytes, at, keepMarker) {
  const first = bytes[at];
  if (first === undefined || first === 0) throw new Error(`no EBML number at byte ${at}`);
  const length = Math.clz32(first) - 23;
  if (at + length > bytes.length) throw new Error(`EBML number cut short at byte ${at}`);
  let value = keepMarker ? first : first & (0xff >> length);
  let allOnes = value === 0xff >> length;
  for (let i = 1; i < length; i++) {
    value = value * 256 + bytes[at + i];
    allOnes &&= bytes[at + i] === 0xff;
  }
  return { value: !keepMarker && allOnes ? null : value, length };
}

const uint = (bytes, from, to) => bytes.subarray(from, to).reduce((n, b) => n * 256 + b, 0);

export function webmTimeline(bytes) {
  let scaleMs = 1; // TimecodeScale, 1,000,000 ns unless the file says otherwise
  let clusterTime = 0;
  const tracks = {};
  let entry = null;
  const blocks = [];
  let at = 0;
  while (at < bytes.length) {
    const id = vint(bytes, at, true);
    const size = vint(bytes, at + id.length, false);
    const start = at + id.length + size.length;
    if (OPENED.has(id.value)) {
      if (id.value === ID.trackEntry) entry = {};
      at = start;
      continue;
    }
    if (size.value === null) throw new Error(`element ${id.value.toString(16)} of unknown size`);
    const end = start + size.value;
    if (end > bytes.length) throw new Error(`element ${id.value.toString(16)} cut short`);
    switch (id.value) {
      case ID.timecodeScale:
        scaleMs = uint(bytes, start, end) / 1e6;
        break;
      case ID.trackNumber:
        entry.number = uint(bytes, start, end);
        break;
      case ID.trackType:
        entry.type = TRACK_TYPES[uint(bytes, start, end)] ?? "other";
        if (entry.number !== undefined) tracks[entry.number] = entry.type;
        break;
      case ID.clusterTimecode:
        clusterTime = uint(bytes, start, end);
        break;
      case ID.simpleBlock:
      case ID.block: {
        const track = vint(bytes, start, false);
        const relative = new DataView(bytes.buffer, bytes.byteOffset + start + track.length, 2)
          .getInt16(0);
        blocks.push({ track: track.value, ms: (clusterTime + relative) * scaleMs });
        break;
      }
      default:
        break;
    }
    at = end;
  }
  return { tracks, blocks };
}

// The times of one type's frames, in order: first and last, and the longest pause between two.
export function trackSpan(timeline, type) {
  const numbers = Object.keys(timeline.tracks).filter((n) => timeline.tracks[n] === type)
    .map(Number);
  const times = timeline.blocks.filter((b) => numbers.includes(b.track)).map((b) => b.ms)
    .sort((a, b) => a - b);
  let longestGapMs = 0;
  for (let i = 1; i < times.length; i++) {
    longestGapMs = Math.max(longestGapMs, times[i] - times[i - 1]);
  }
  return {
    frames: times.length, firstMs: times[0] ?? null, lastMs: times.at(-1) ?? null, longestGapMs,
  };
}
