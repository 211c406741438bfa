/*
 * Cuts a byte stream into frames, whether a frame comes whole, in pieces or behind stray bytes.
 * addData and takeData queue bytes in messageBuffer, and getMessage, called until it gives null,
 * works through them from the offset taken; myState and subState carry a half-read frame over to
 * the next call. takeWhole and passWhole go round that queue for a block that is exactly one
 * frame, and so work only while the parser is idle. complete hands out finished bodies, and
 * giveSpare brings an emptied block back for a later one.
 */
#include "HeaderPro.h"

#include "lowlevel/GlobalSettings.h"
#include "lowlevel/LogWriter.h"

#include <algorithm>
#include <cstring>

namespace libvnx {

HeaderPro::HeaderPro(LogWriter* newWriter)
    : messageBody(std::make_unique<VxBytes>()), mosuroLog(newWriter) {}

HeaderPro::~HeaderPro() {}

void HeaderPro::addData(const VxBytes& theData) {
    settle();
    messageBuffer.append(theData);
}

void HeaderPro::takeData(VxBytes& theData) {
    settle();
    theData.moveAllTo(messageBuffer);
}

// Parsed bytes leave the buffer's front here, not frame by frame: a read's
// worth of frames then costs no moving of the bytes behind them.
void HeaderPro::settle() {
    if (taken == 0) return;
    messageBuffer.removeFront(long(taken));
    taken = 0;
}

void HeaderPro::reset() {
    // Fresh buffers, not cleared ones: a burst's memory is given back.
    messageBody = std::make_unique<VxBytes>();
    spareBody.reset();
    sizeBuffer.clear();
    messageBuffer = VxBytes();
    taken = 0;
    messageHeader.clear();
    failedHeader = VxBytes();
    myState = VXHE_GET_HEADER;
    subState = VXHE_START;
    bytesLeft = 0;
    modType = 0;
    lastHeaderValid = true;
}

[[gnu::hot]] void HeaderPro::giveSpare(std::unique_ptr<VxBytes>&& block) {
    // A large block would stay with the parser; an error text would pass to
    // the next message.
    if (spareBody || !block || block->reserved() > SPARE_MAX || block->hasError()) return;
    block->clear();
    spareBody = std::move(block);
}

[[gnu::hot]] bool HeaderPro::isWhole(const VxBytes& theData) const {
    const unsigned long n = theData.size();
    // The size is tested first because bytes 0 to 5 are read next. With h[4] = 1 and h[5] = 4 the
    // body has 260 bytes, so only a block of exactly 266 passes; six bytes with length 0 are a
    // whole frame with an empty body.
    if (n < 6 || !idle()) return false;
    const unsigned char* h = theData.data();
    return std::memcmp(h, "MOS", 3) == 0 && 6 + (unsigned long)(h[4] << 8 | h[5]) == n;
}

[[gnu::hot]] bool HeaderPro::passWhole(VxBytes& theData, uint8_t theModType) {
    // A 100-byte body may stay in its block only if that reserves at most 264 bytes; in a larger
    // one the frame is left untouched.
    if (!isWhole(theData) || theData.data()[3] != theModType ||
        !fitsBody(theData, theData.size() - 6))
        return false;
    theData.removeFront(6);
    modType = theModType;
    lastHeaderValid = true;
    return true;
}

[[gnu::hot]] std::unique_ptr<VxBytes> HeaderPro::takeWhole(VxBytes& theData, uint8_t& theModType) {
    if (!isWhole(theData) || !fitsBody(theData, theData.size() - 6)) return nullptr;
    modType = theData.data()[3];
    theData.removeFront(6);
    messageBody->clear();
    theData.moveAllTo(*messageBody);
    return complete(theModType);
}

[[gnu::hot]] std::unique_ptr<VxBytes> HeaderPro::complete(uint8_t& theModType) {
    subState = VXHE_START;
    myState = VXHE_GET_HEADER;
    lastHeaderValid = true;
    messageHeader.clear();
    theModType = modType;
    std::unique_ptr<VxBytes> done = std::move(messageBody);
    // messageBody is never left null, since the parse steps and heldBytes use it unchecked. Moving
    // spareBody out empties it, so giveSpare can take a block again.
    messageBody = spareBody ? std::move(spareBody) : std::make_unique<VxBytes>();
    return done;
}

unsigned long HeaderPro::heldBytes() const {
    // In the middle of a frame its header counts too: with 30 of 100 body bytes in, messageHeader
    // gives 4, sizeBuffer 2 and messageBody 30, 36 in all.
    return messageBuffer.size() - taken + failedHeader.size() + messageHeader.size() +
           sizeBuffer.size() + messageBody->size();
}

std::unique_ptr<VxBytes> HeaderPro::getMessage(uint8_t& theModType) {
    while (messageBuffer.size() > taken || failedHeader.size() > 0) {
        bool whole = false;
        const unsigned long unparsed = messageBuffer.size() - taken;
        if (myState == VXHE_GET_HEADER && subState == VXHE_START && failedHeader.size() == 0 &&
            unparsed >= 6 && std::memcmp(messageBuffer.data() + taken, "MOS", 3) == 0) {
            // A whole valid header in view: taken at once, leaving the state
            // the byte-by-byte way below would.
            const unsigned char* h = messageBuffer.data() + taken;
            bytesLeft = uint16_t(h[4] << 8 | h[5]);
            // A body wholly in view is taken below, and its end clears the
            // header: only one still to come needs it kept.
            messageHeader.clear();
            if (unparsed - 6 < bytesLeft) messageHeader.appendRaw(h, 4);
            sizeBuffer.clear();
            sizeBuffer.appendRaw(h + 4, 2);
            modType = h[3];
            taken += 6;
            messageBody->clear();
            // An empty body must finish here: the loop goes on only while bytes remain, so an
            // empty frame at the buffer's end would otherwise wait for the next read.
            if (bytesLeft == 0) {
                whole = true;
            } else {
                subState = 0;
                myState = VXHE_GET_MESSAGE;
                continue;
            }
        } else if (myState == VXHE_GET_MESSAGE && failedHeader.size() == 0) {
            // A body is opaque: take as much of it as has arrived in one copy.
            long n = long(std::min<unsigned long>(bytesLeft, unparsed));
            if (static_cast<unsigned long>(n) < unparsed) {
                messageBody->append(messageBuffer, long(taken), n);
                taken += static_cast<unsigned long>(n);
            } else {
                settle();
                // After settle the buffer holds exactly n bytes, all of this body. Thirty bytes in
                // a block that reserves 4096 fail the test, as 2 * 30 + 64 is 124, and are copied
                // instead.
                if (fitsBody(messageBuffer, messageBuffer.size())) {
                    // The rest of what arrived belongs to this body: hand
                    // the block over, no copy.
                    messageBuffer.moveAllTo(*messageBody);
                } else {
                    messageBody->append(messageBuffer, 0, n);
                    messageBuffer.removeFront(n);
                }
            }
            bytesLeft = uint16_t(bytesLeft - n);
            whole = bytesLeft == 0;
        } else {
            // The steps below read and remove byte 0, which is the next unparsed one only once
            // taken is 0.
            settle();
            uint8_t b;
            if (failedHeader.size() > 0) {
                b = failedHeader.getByte(0);
                failedHeader.removeFront(1);
            } else {
                b = messageBuffer.getByte(0);
                messageBuffer.removeFront(1);
            }
            switch (myState) {
            case VXHE_GET_HEADER:
                parseHeader(b);
                break;
            case VXHE_GET_SIZE:
                whole = parseSize(b);
                break;
            case VXHE_GET_MESSAGE:
                whole = parseMessage(b);
                break;
            default:
                GlobalSettings::handleError(
                    "HeaderPro::getMessage(): encountered an unknown state");
            }
        }
        if (whole) return complete(theModType);
    }
    return nullptr;
}

void HeaderPro::parseHeader(uint8_t theByte) {
    // Stored before it is judged, so that handleHeaderError finds the mismatching byte too and can
    // try it as the start of a header.
    messageHeader.appendByte(theByte);
    switch (subState) {
    case VXHE_START:
        if (theByte == 'M')
            subState = VXHE_BYTE2;
        else
            handleHeaderError();
        break;
    case VXHE_BYTE2:
        if (theByte == 'O')
            subState = VXHE_BYTE3;
        else
            handleHeaderError();
        break;
    case VXHE_BYTE3:
        if (theByte == 'S')
            subState = VXHE_MODTYPE;
        else
            handleHeaderError();
        break;
    case VXHE_MODTYPE:
        modType = theByte;
        subState = 0;
        myState = VXHE_GET_SIZE;
        break;
    default:
        GlobalSettings::handleError("HeaderPro::parseHeader(): encountered an unknown state");
    }
}

bool HeaderPro::parseSize(uint8_t theByte) {
    if (subState == 0) {
        sizeBuffer.clear();
        sizeBuffer.appendByte(theByte);
        subState = 1;
        return false;
    }
    if (subState != 1)
        GlobalSettings::handleError("HeaderPro::parseSize(): encountered an unknown state");
    sizeBuffer.appendByte(theByte);
    // High byte first: 1 and 4 give 1 * 256 + 4 = 260, the same reading as in getMessage's short
    // way.
    bytesLeft = uint16_t(sizeBuffer.getByte(0) << 8 | sizeBuffer.getByte(1));
    messageBody->clear();
    if (bytesLeft == 0) return true;
    subState = 0;
    myState = VXHE_GET_MESSAGE;
    return false;
}

bool HeaderPro::parseMessage(uint8_t theByte) {
    if (bytesLeft == 0)
        GlobalSettings::handleError("HeaderPro::parseMessage(): was called when bytesLeft == 0");
    --bytesLeft;
    messageBody->appendByte(theByte);
    return bytesLeft == 0;
}

// Drops one byte and starts over. For M, M, O, S the second M fails the test for O: the first is
// dropped, the second goes to failedHeader and is parsed again as a first letter, so the real
// header is not lost. A single wrong byte leaves nothing to scan again.
void HeaderPro::handleHeaderError() {
    // One log line per run of bad bytes: the flag is set again only by a whole frame or by reset.
    if (lastHeaderValid) {
        lastHeaderValid = false;
        if (mosuroLog)
            mosuroLog->writeLog("Got invalid header: " + messageHeader.getAsString() +
                                " Header size: " + std::to_string(messageHeader.size()));
    }
    // Every byte after the dropped one is scanned again, in stream order,
    // before anything still waiting in messageBuffer.
    if (messageHeader.size() > 1)
        failedHeader.insert(messageHeader, 1, long(messageHeader.size()) - 1);
    subState = VXHE_START;
    messageHeader.clear();
}

} // namespace libvnx
