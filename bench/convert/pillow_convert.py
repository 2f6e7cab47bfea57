"""Pillow peer: converts every file of SRC to FORMAT in DST on JOBS processes."""
import os
import sys
from multiprocessing import Pool

from PIL import Image

FORMAT = None
DST = None


def convert(path):
    name = os.path.splitext(os.path.basename(path))[0]
    im = Image.open(path)
    if FORMAT == "jpg":
        im.convert("RGB").save(os.path.join(DST, name + ".jpg"), quality=75)
    elif FORMAT == "png-rgba":
        im.convert("RGBA").save(os.path.join(DST, name + ".png"), compress_level=6)
    else:
        im.save(os.path.join(DST, name + ".png"), compress_level=6)


def init(fmt, dst):
    global FORMAT, DST
    FORMAT, DST = fmt, dst


if __name__ == "__main__":
    src, dst, fmt, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    os.makedirs(dst, exist_ok=True)
    files = sorted(os.path.join(src, f) for f in os.listdir(src))
    with Pool(jobs, initializer=init, initargs=(fmt, dst)) as pool:
        pool.map(convert, files)
