#!/usr/bin/python3
"""Measures logos against their pictures, with scikit-image (Debian's python3-skimage).

logo_measure.py REFERENCE.png LOGO [LOGO...]: one line a logo: its file size,
SSIM and PSNR, both taken after a Gaussian blur of sigma 1.5 of the two
pictures (as the eye sees a dithered screen), and SSIM without the blur.
A logo is any picture Pillow reads (BMP RLE4, PNG).
"""
import os
import sys

import numpy
from PIL import Image
from skimage.filters import gaussian
from skimage.metrics import peak_signal_noise_ratio, structural_similarity


def pixels(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.float64) / 255.0


def blurred(image):
    return gaussian(image, sigma=1.5, channel_axis=2, mode="nearest")


def ssim(a, b):
    return structural_similarity(a, b, channel_axis=2, data_range=1.0, gaussian_weights=True,
                                 sigma=1.5, use_sample_covariance=False)


def main(reference, logos):
    ref = pixels(reference)
    ref_blurred = blurred(ref)
    for logo in logos:
        out = pixels(logo)
        out_blurred = blurred(out)
        print("%s %d %.4f %.2f %.4f" % (logo, os.path.getsize(logo), ssim(ref_blurred, out_blurred),
                                        peak_signal_noise_ratio(ref_blurred, out_blurred, data_range=1.0),
                                        ssim(ref, out)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
