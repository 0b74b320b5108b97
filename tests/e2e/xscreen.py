"""The X screen through Xlib and XTEST by ctypes: the root window's pixels (XGetImage of a few
pixels, well under a millisecond per look) and key presses, fast enough to sample a flickering
picture and to send a storm of keys."""

import ctypes

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.c_void_p), ("get_pixel", ctypes.c_void_p),
                ("put_pixel", ctypes.c_void_p), ("sub_image", ctypes.c_void_p),
                ("add_pixel", ctypes.c_void_p)]


DESTROY_IMAGE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))
# An X error (a window read while it is being resized) is answered by a null image, not the end.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = ERROR_HANDLER(lambda display, event: 0)


def _eight_bits(value, bits):
    """A channel of `bits` bits widened to 8 (a 5-bit 31 is 255)."""
    if bits >= 8:
        return value >> (bits - 8)
    return (value * 255 + ((1 << bits) - 1) // 2) // ((1 << bits) - 1)


class XScreen:
    """The root window's pixels and XTEST key presses on one display."""

    Z_PIXMAP = 2
    ALL_PLANES = (1 << 64) - 1

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self.x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [
            ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + [
            ctypes.POINTER(ctypes.c_uint)] * 4
        self.x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        self.x11.XSetErrorHandler(_ignore_errors)
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixels(self, x, y, width, height, step=1):
        """Rows of (r, g, b) of a rectangle of the root window, 8 bits a channel at any depth;
        with a step, only every step-th pixel of every step-th row, from the middle of the first
        step x step block."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, self.ALL_PLANES,
                                   self.Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        picture = image.contents
        size = picture.bits_per_pixel // 8
        masks = (picture.red_mask, picture.green_mask, picture.blue_mask)
        channels = [(mask, (mask & -mask).bit_length() - 1, mask.bit_length()) for mask in masks]
        rows = []
        for row in range(step // 2, height, step):
            base = row * picture.bytes_per_line
            line = []
            for column in range(step // 2, width, step):
                offset = base + size * column
                value = 0
                for i in range(size):
                    value |= picture.data[offset + i] << (8 * i)
                line.append(tuple(_eight_bits((value & mask) >> shift, top - shift)
                                  for mask, shift, top in channels))
            rows.append(line)
        DESTROY_IMAGE(picture.destroy_image)(image)
        return rows

    def raw(self, drawable):
        """(width, height, pixels) of a whole drawable, the pixels as rows of 4-byte pixels
        (blue, green, red, pad) with no padding between rows; None when it cannot be read."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.x11.XGetGeometry(self.display, drawable, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                                     ctypes.byref(border), ctypes.byref(depth)):
            return None
        image = self.x11.XGetImage(self.display, drawable, 0, 0, width.value, height.value,
                                   self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            return None
        picture = image.contents
        if picture.bits_per_pixel != 32:
            DESTROY_IMAGE(picture.destroy_image)(image)
            return None
        row = 4 * picture.width
        data = ctypes.string_at(picture.data, picture.bytes_per_line * picture.height)
        if picture.bytes_per_line != row:
            data = b"".join(data[y * picture.bytes_per_line:y * picture.bytes_per_line + row]
                            for y in range(picture.height))
        result = (picture.width, picture.height, data)
        DESTROY_IMAGE(picture.destroy_image)(image)
        return result

    def keycode(self, name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))

    def key(self, name):
        code = self.keycode(name)
        self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)

    def combination(self, modifier, name, times=1):
        """modifier+name pressed `times` times in a row, as fast as the server takes them."""
        held, code = self.keycode(modifier), self.keycode(name)
        for press in range(times):
            self.xtest.XTestFakeKeyEvent(self.display, held, 1, 0)
            self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
            self.xtest.XTestFakeKeyEvent(self.display, held, 0, 0)
            if press % 100 == 99:
                self.x11.XSync(self.display, 0)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)
