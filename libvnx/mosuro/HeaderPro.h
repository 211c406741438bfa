// The stream parser of one connection slot: turns received bytes into the
// bodies of whole frames ("MOS", module byte, 16-bit length, body) and finds
// the next frame again after bytes that do not start one.
#pragma once

#include "lowlevel/Object.h"
#include "lowlevel/VxBytes.h"

#include <cstdint>
#include <memory>

namespace libvnx {

class LogWriter;

enum HeadProState { VXHE_GET_HEADER = 0, VXHE_GET_SIZE = 1, VXHE_GET_MESSAGE = 2 };
enum HeadProSubState {
    VXHE_START = 0,
    VXHE_BYTE2 = 1,
    VXHE_BYTE3 = 2,
    VXHE_MODTYPE = 3,
    VXHE_MODID = 4, // declared, never used
};

class HeaderPro : public Object {
public:
    // The largest block kept for a later body: room for a 4 KiB message read
    // whole with its header, however its block grew.
    static constexpr unsigned long SPARE_MAX = 8192;

    explicit HeaderPro(LogWriter* newWriter);
    ~HeaderPro() override;

    void addData(const VxBytes& theData);
    // Takes every byte of theData and leaves it empty (no copy when possible).
    void takeData(VxBytes& theData);
    // Nothing held: every byte given parsed, no frame or header under way.
    bool idle() const {
        return messageBuffer.size() <= taken && failedHeader.size() == 0 &&
               myState == VXHE_GET_HEADER && subState == VXHE_START;
    }
    // While the parser holds nothing: when theData is exactly one whole
    // frame, its body and module, theData's block becoming the body's and
    // theData left empty. Null, theData untouched, otherwise.
    std::unique_ptr<VxBytes> takeWhole(VxBytes& theData, uint8_t& theModType);
    // takeWhole for a frame of theModType, in place: theData loses the header
    // and is the body. False, theData untouched, where takeWhole would give
    // nothing or another module's frame.
    bool passWhole(VxBytes& theData, uint8_t theModType);
    // The body of the next complete frame and its module, or null.
    std::unique_ptr<VxBytes> getMessage(uint8_t& theModType);
    // Back to the constructed state: a frame cut off by the end of one
    // connection must not take the next connection's bytes.
    void reset();
    // Bytes held and not yet part of a returned frame.
    unsigned long heldBytes() const;
    // A read message's emptied block, to take the next body without an
    // allocation; small, clean ones only.
    void giveSpare(std::unique_ptr<VxBytes>&& block);

    static long getNumInstances() { return -1; }

private:
    // While the parser holds nothing: theData is exactly one whole frame.
    bool isWhole(const VxBytes& theData) const;
    void parseHeader(uint8_t theByte);
    bool parseSize(uint8_t theByte);
    bool parseMessage(uint8_t theByte);
    void handleHeaderError();
    void settle();
    // The state after a frame's end: the next frame's header comes.
    std::unique_ptr<VxBytes> complete(uint8_t& theModType);
    // Whether a block holding a body of size bytes may go with it: not one
    // much larger, which a stored message would keep.
    static bool fitsBody(const VxBytes& block, unsigned long size) {
        return block.reserved() <= 2 * size + 64;
    }

    std::unique_ptr<VxBytes> messageBody;
    std::unique_ptr<VxBytes> spareBody;
    LogWriter* mosuroLog;
    VxBytes sizeBuffer;
    VxBytes messageBuffer;
    unsigned long taken = 0; // parsed bytes still at messageBuffer's front
    VxBytes messageHeader;
    VxBytes failedHeader;
    HeadProState myState = VXHE_GET_HEADER;
    int subState = VXHE_START;
    uint16_t bytesLeft = 0;
    uint8_t modType = 0;
    bool lastHeaderValid = true;
};

} // namespace libvnx
