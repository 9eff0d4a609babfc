/*
 * rgb565-to-png WIDTH HEIGHT IN OUT: turns a raw RGB565 framebuffer dump
 * (little endian, rows without padding) into a PNG. Needs no library: the
 * image data is stored uncompressed (deflate "stored" blocks).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Filled by makeCrcTable, which must run before the first chunk is written. */
static uint32_t crcTable[256];

static void makeCrcTable(void)
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        /* Eight shift steps of the reflected CRC-32 that PNG prescribes. For n = 128, seven steps
           shift it down to 1 and the eighth leaves 0xEDB88320. */
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

static uint32_t crc(uint32_t c, const unsigned char* p, size_t n)
{
    /* Works on the raw register without the final inversion, so that chunk can carry it on from
       the type to the data. */
    for (size_t i = 0; i < n; ++i)
        c = crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c;
}

static void be32(unsigned char* p, uint32_t v)
{
    p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v;
}

static void chunk(FILE* out, const char* type, const unsigned char* data, uint32_t length)
{
    unsigned char head[8];
    /* The length counts the data alone, while the checksum covers type and data but not the
       length. */
    be32(head, length);
    memcpy(head + 4, type, 4);
    fwrite(head, 1, 8, out);
    fwrite(data, 1, length, out);
    uint32_t c = crc(0xFFFFFFFFu, (const unsigned char*)type, 4);
    c = crc(c, data, length) ^ 0xFFFFFFFFu;
    unsigned char tail[4];
    be32(tail, c);
    fwrite(tail, 1, 4, out);
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: rgb565-to-png WIDTH HEIGHT IN OUT\n");
        return 2;
    }
    const int w = atoi(argv[1]), h = atoi(argv[2]);
    /* atoi answers 0 for text that is no number, so that is refused here as well. The upper limit
       keeps the image data near 50 MB, well within a chunk's 32-bit length. */
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return 2;
    FILE* in = fopen(argv[3], "rb");
    if (!in) {
        perror(argv[3]);
        return 1;
    }
    const size_t pixels = (size_t)w * h;
    /* Zeroed memory is what makes the missing pixels of a short input black. */
    unsigned char* fb = calloc(pixels, 2);
    if (fread(fb, 2, pixels, in) != pixels)
        fprintf(stderr, "rgb565-to-png: %s is shorter than %dx%d; the rest is black\n", argv[3], w, h);
    fclose(in);

    /* Filter byte 0 and RGB per row. */
    const size_t rowBytes = 1 + (size_t)w * 3;
    const size_t raw = rowBytes * h;
    unsigned char* img = malloc(raw);
    for (int y = 0; y < h; ++y) {
        unsigned char* r = img + rowBytes * y;
        r[0] = 0;
        for (int x = 0; x < w; ++x) {
            const unsigned v = fb[2 * ((size_t)y * w + x)] | fb[2 * ((size_t)y * w + x) + 1] << 8;
            const unsigned R = (v >> 11) & 31, G = (v >> 5) & 63, B = v & 31;
            /* The top bits are repeated at the bottom so the full range is reached: 31 gives 248 +
               7 = 255, where a plain shift would stop at 248. */
            r[1 + 3 * x] = (unsigned char)(R << 3 | R >> 2);
            r[2 + 3 * x] = (unsigned char)(G << 2 | G >> 4);
            r[3 + 3 * x] = (unsigned char)(B << 3 | B >> 2);
        }
    }

    /* zlib stream of stored blocks, with its Adler-32. */
    const size_t blocks = raw / 65535 + 1;
    /* Two header bytes, five bytes ahead of each block and four of checksum. A 320x240 image has
       230640 raw bytes and needs four blocks, the last with 34035. */
    unsigned char* z = malloc(2 + raw + blocks * 5 + 4);
    size_t n = 0;
    z[n++] = 0x78;
    z[n++] = 0x01;
    uint32_t a = 1, b = 0;
    for (size_t off = 0; off < raw || off == 0;) {
        const size_t len = raw - off > 65535 ? 65535 : raw - off;
        /* Only the last block carries the final flag. Its length follows low byte first, then the
           same length inverted, as deflate requires. */
        z[n++] = off + len == raw ? 1 : 0;
        z[n++] = len & 0xFF;
        z[n++] = len >> 8;
        z[n++] = ~len & 0xFF;
        z[n++] = (~len >> 8) & 0xFF;
        memcpy(z + n, img + off, len);
        n += len;
        for (size_t i = 0; i < len; ++i) {
            /* Reducing after every byte keeps both sums below 65521, so they cannot overflow. */
            a = (a + img[off + i]) % 65521;
            b = (b + a) % 65521;
        }
        off += len;
        if (len == 0)
            break;
    }
    /* Unlike the block lengths, the Adler-32 is stored high byte first. */
    be32(z + n, b << 16 | a);
    n += 4;

    makeCrcTable();
    FILE* out = fopen(argv[4], "wb");
    if (!out) {
        perror(argv[4]);
        return 1;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(signature, 1, 8, out);
    unsigned char ihdr[13];
    be32(ihdr, (uint32_t)w);
    be32(ihdr + 4, (uint32_t)h);
    ihdr[8] = 8;  /* bit depth */
    ihdr[9] = 2;  /* RGB */
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    chunk(out, "IHDR", ihdr, 13);
    chunk(out, "IDAT", z, (uint32_t)n);
    chunk(out, "IEND", NULL, 0);
    /* Closing writes out what is still buffered, so a failure may show only here. */
    if (fclose(out) != 0) {
        perror(argv[4]);
        return 1;
    }
    return 0;
}
