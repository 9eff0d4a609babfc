#pragma once
// The block upload of a system image to the module's memory, shared by the
// tester's own link and the PC relay: write frames at increasing addresses,
// each answered by the module; a reply with status 0 asks for the block
// before again.

#include <QFile>
#include <QString>

namespace TKvomUpload {

// The head of the module's answer to a write frame; byte 9 is its status.
extern const unsigned char WRITE_REPLY_HEAD[9];

// The unscrambled copy of a .sys image lives only while it is uploaded.
struct TemporaryImage
{
    QString path;
    ~TemporaryImage()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// A fresh name in the private temporary folder for one unpacked image: the
// tester's own upload and the PC relay may unpack at the same time, and each
// must read only its own copy. The name is reserved by creating the file.
QString uniqueImagePath();

// What the upload needs from the link it runs on.
class TUploadPort
{
public:
    virtual ~TUploadPort() = default;
    // Whether the upload must give up before the next block.
    virtual bool stopped() { return false; }
    // Sends a whole write frame and lets the module take it.
    virtual bool transmit(const unsigned char* frame, unsigned int length) = 0;
    // Waits for the module's reply: TKvomResult::DONE with `reply` and `length` set when a
    // good frame came, anything else otherwise.
    virtual int receive(const unsigned char*& reply, int& length) = 0;
    // Waits the (already scaled) time the module asks for.
    virtual void wait(int ms) = 0;
    // Block `block` (counting from 1) of `blocks` is under way.
    virtual void progress(int block, int blocks) { Q_UNUSED(block); Q_UNUSED(blocks); }
};

// Write frame of one block: 5B 20 01 00, length, AA 57 01, address, data,
// checksum. The data must already stand at tx + 13; answers the length.
int buildWriteFrame(unsigned char* tx, unsigned int address, unsigned int blockSize);

// Sends `size` bytes of `image` in blocks of `blockSize`, the frames built in
// `tx`; the last block is padded with the bytes of erased memory. Answers DONE
// when the module took every block, TIMEOUT when it gave up on a block the
// module left unanswered, else ERROR (TKvomResult). `who` names the caller in
// warnings.
int sendImage(QFile& image, qint64 size, unsigned int blockSize, unsigned char* tx, TUploadPort& port,
              const char* who);

}
