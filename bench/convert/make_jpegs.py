"""Makes COUNT photo-like JPEG files (quality 90) of WIDTH x HEIGHT, as make_photos.py draws them."""
import os
import sys
from multiprocessing import Pool

from make_photos import photo


def make(job):
    folder, width, height, i = job
    path = os.path.join(folder, "photo%02d.jpg" % i)
    if not os.path.exists(path):
        photo(max(width, height), i).crop((0, 0, width, height)).save(path + ".part", "JPEG",
                                                                      quality=90)
        os.rename(path + ".part", path)


def main():
    folder, count, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(folder, exist_ok=True)
    with Pool() as pool:
        pool.map(make, [(folder, width, height, i) for i in range(count)])


if __name__ == "__main__":
    main()
