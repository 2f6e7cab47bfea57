"""Pillow's side of the WebP and GIF benchmarks.

Times COUNT decodes or encodes of one file inside this process and prints each duration in
seconds, one a line, so that the interpreter's start and Pillow's import are in none of them.

    pillow_timing.py decode COUNT FILE
    pillow_timing.py encode COUNT SOURCE OUT QUALITY METHOD LOSSLESS

A decode opens the file and converts its first frame to 32-bit RGBA, as the importers fill a
32-bit buffer. An encode saves a picture loaded once from SOURCE as WebP with the settings.
"""
import sys
import time

from PIL import Image


def main():
    op, count = sys.argv[1], int(sys.argv[2])
    if op == "decode":
        path = sys.argv[3]

        def work():
            with Image.open(path) as im:
                im.convert("RGBA")

    else:
        source, out = sys.argv[3], sys.argv[4]
        quality, method, lossless = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7] == "1"
        with Image.open(source) as im:
            picture = im.convert("RGBA")

        def work():
            picture.save(out, "WEBP", quality=quality, method=method, lossless=lossless,
                         exact=lossless)

    for _ in range(count):
        start = time.perf_counter()
        work()
        print(time.perf_counter() - start, flush=True)


if __name__ == "__main__":
    main()
