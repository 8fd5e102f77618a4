#!/usr/bin/python3
# Prints a Standard MIDI File as read by mido, track by track, with absolute ticks:
#   file <type> <ticks per beat> <tracks>
#   track <index> end <absolute tick of end_of_track>
#   <tick> <message as mido prints it, without the time>
import sys

import mido

midi = mido.MidiFile(sys.argv[1])
print("file %d %d %d" % (midi.type, midi.ticks_per_beat, len(midi.tracks)))
for index, track in enumerate(midi.tracks):
    tick = 0
    lines = []
    for message in track:
        tick += message.time
        if message.type == "end_of_track":
            print("track %d end %d" % (index, tick))
            continue
        if not message.is_meta:
            lines.append("%d %s" % (tick, str(message.copy(time=0)).replace(" time=0", "")))
            continue
        fields = message.dict()
        kind = fields.pop("type")
        fields.pop("time")
        text = " ".join("%s=%r" % (k, v) if isinstance(v, str) else "%s=%s" % (k, v) for k, v in fields.items())
        lines.append("%d %s %s" % (tick, kind, text))
    for line in lines:
        print(line)
