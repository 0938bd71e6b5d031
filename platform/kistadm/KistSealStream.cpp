// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistSealStream.h"

#include "KistCrypto.h"
#include "KistError.h"
#include "KistLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kist {

// Out-of-line definition that gives the constexpr array storage. It is passed by address to assign
// and memcmp, which before C++17 needs such a definition.
constexpr char KistSealStream::kMagic[9];
// Unsynced bytes allowed to build up before sealChunk asks the kernel to start writeback. 8 << 20
// is 8 MiB, so with 1 MiB chunks a kick comes about every eighth full chunk.
constexpr uint64_t kWritebackStep = 8 << 20;

namespace {

// Writes the low `bytes` bytes of v, most significant first, and drops any higher bits; e.g. v =
// 0x0102 with bytes = 4 gives 00 00 01 02.
void putBe(unsigned char *p, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

// Inverse of putBe: reads `bytes` big-endian bytes; with bytes = 4 the result never exceeds 2^32 -
// 1.
uint64_t getBe(const unsigned char *p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Per-chunk nonce and associated data. The content key is fresh for every
// sealing, so the chunk index alone keeps nonces unique.
int startChunk(gcry_cipher_hd_t hd, const std::string &header, uint64_t index, bool final)
{
    // The nonce is a zero prefix followed by the 8-byte big-endian chunk index in bytes 4 to 11,
    // so under one key each index gets its own nonce.
    unsigned char nonce[KistCrypto::kNonceSize] = {};
    putBe(nonce + 4, index, 8);
    // The authenticated data is the whole 44-byte stream header, then the index and the final
    // flag. Changing the ephemeral key, the chunk size, or a chunk's position or finality makes
    // that chunk's tag fail.
    std::string aad = header;
    unsigned char tail[9];
    putBe(tail, index, 8);
    tail[8] = final ? 1 : 0;
    aad.append(reinterpret_cast<const char *>(tail), sizeof tail);
    // Reset clears the previous chunk's GCM state so one handle serves every chunk in turn; the IV
    // and then the AAD are set before any data passes.
    gcry_error_t err = gcry_cipher_reset(hd);
    if (!err)
        err = gcry_cipher_setiv(hd, nonce, sizeof nonce);
    if (!err)
        err = gcry_cipher_authenticate(hd, aad.data(), aad.size());
    if (err) {
        log_error("SM4-GCM chunk set-up failed: %s", gcry_strerror(err));
        return -ErrCrypto;
    }
    return 0;
}

int openCipher(gcry_cipher_hd_t *hd, const std::string &key)
{
    // One handle per stream, keyed once, which startChunk re-initialises for each chunk; a failure
    // in either open or setkey is reported as -ErrCrypto.
    gcry_error_t err = gcry_cipher_open(hd, GCRY_CIPHER_SM4, GCRY_CIPHER_MODE_GCM, 0);
    if (!err)
        err = gcry_cipher_setkey(*hd, key.data(), key.size());
    if (err) {
        log_error("cannot set up SM4-GCM: %s", gcry_strerror(err));
        return -ErrCrypto;
    }
    return 0;
}

} // namespace

KistSealWriter::~KistSealWriter()
{
    // Raising m_stop under the mutex keeps the worker from missing the wake-up. A job already
    // queued is still sealed before the worker returns, and join waits for it.
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_worker.join();
    }
    if (m_hd)
        gcry_cipher_close(m_hd);
    // The buffers held plaintext before sealing, so they are zeroed once the worker can no longer
    // touch them; they are empty only if begin never sized them.
    for (auto &b : m_bufs) {
        if (!b.empty())
            explicit_bzero(b.data(), b.size());
    }
}

// Loops over short writes and retries on EINTR. m_written counts every byte that reached the file,
// header included, and drives the writeback kicks.
int KistSealWriter::writeAll(const void *data, size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len) {
        const ssize_t w = ::write(m_fd, p, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            log_error("cannot write sealed data: %s", strerror(errno));
            return -error_from_errno(errno);
        }
        p += w;
        len -= static_cast<size_t>(w);
        m_written += static_cast<uint64_t>(w);
    }
    return 0;
}

int KistSealWriter::begin(int fd, const std::string &boxPub)
{
    m_fd = fd;
    std::string eph, ephPub, shared, key;
    // A fresh ephemeral scalar for each sealing makes the content key differ per archive, which
    // startChunk's index-only nonce relies on.
    KistCrypto::random(eph, KistCrypto::kScalarSize);
    int rc = KistCrypto::x25519Public(eph, ephPub);
    if (rc == 0)
        rc = KistCrypto::x25519(eph, boxPub, shared);
    if (rc == 0)
        rc = KistCrypto::deriveKey("kistadm archive", shared, ephPub, boxPub, key);
    if (rc == 0)
        rc = openCipher(&m_hd, key);
    // Secrets are wiped on every path, including before the error return; after this only the
    // cipher handle holds key material.
    KistCrypto::wipe(eph);
    KistCrypto::wipe(shared);
    KistCrypto::wipe(key);
    if (rc != 0)
        return rc;
    // Only the 8 magic characters are written, not the terminating NUL, giving the 44-byte header
    // that setUp checks.
    m_header.assign(KistSealStream::kMagic, 8);
    m_header += ephPub;
    unsigned char cs[4];
    putBe(cs, KistSealStream::kChunkSize, 4);
    m_header.append(reinterpret_cast<const char *>(cs), 4);
    // Both buffers must be chunk-sized before write() fills them and before the worker can run.
    for (auto &b : m_bufs)
        b.resize(KistSealStream::kChunkSize);
    rc = writeAll(m_header.data(), m_header.size());
    // The worker starts only once the header is on disk, so chunk records follow it. If the header
    // write fails, no thread exists for the destructor to join.
    if (rc == 0)
        m_worker = std::thread(&KistSealWriter::workerLoop, this);
    return rc;
}

int KistSealWriter::sealChunk(unsigned char *data, size_t len, uint64_t index, bool final)
{
    // After begin, this runs only on the worker thread, which uses m_hd and writeAll while
    // sealing; the caller touches neither meanwhile.
    int rc = startChunk(m_hd, m_header, index, final);
    if (rc != 0)
        return rc;
    // Marks the single encrypt call that follows as the last on this chunk, so the whole chunk is
    // encrypted in place in one call.
    gcry_error_t err = gcry_cipher_final(m_hd);
    if (!err)
        err = gcry_cipher_encrypt(m_hd, data, len, nullptr, 0);
    unsigned char head[5];
    unsigned char tag[KistCrypto::kTagSize];
    if (!err)
        err = gcry_cipher_gettag(m_hd, tag, sizeof tag);
    if (err) {
        log_error("SM4-GCM encryption failed: %s", gcry_strerror(err));
        return -ErrCrypto;
    }
    // Record head: 4-byte big-endian length, then the final byte; a full chunk gives length
    // 0x00100000 with flag 0.
    putBe(head, len, 4);
    head[4] = final ? 1 : 0;
    rc = writeAll(head, sizeof head);
    if (rc == 0)
        rc = writeAll(data, len);
    if (rc == 0)
        rc = writeAll(tag, sizeof tag);
    // Start writing back behind us, so that the fsync that makes the seal
    // durable finds little left to do and the disk works while we encrypt.
    if (rc == 0 && m_written - m_kicked >= kWritebackStep) {
        // Asks the kernel to begin writing out the range since the last kick, without waiting for
        // it; e.g. with m_kicked 0 and m_written past 8 MiB, the whole prefix is queued.
        sync_file_range(m_fd, static_cast<off_t>(m_kicked), static_cast<off_t>(m_written - m_kicked),
                        SYNC_FILE_RANGE_WRITE);
        m_kicked = m_written;
    }
    return rc;
}

void KistSealWriter::workerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Wakes for a new job or for shutdown. A pending job is handled before m_stop is honoured.
        m_cond.wait(lock, [this] { return m_hasJob || m_stop; });
        if (!m_hasJob)
            return;
        unsigned char *data = m_jobData;
        const size_t len = m_jobLen;
        const uint64_t index = m_jobIndex;
        const bool final = m_jobFinal;
        m_hasJob = false;
        m_busy = true;
        // The lock is dropped while sealing, so the caller can keep filling the other buffer and
        // then block in waitIdle.
        lock.unlock();
        const int rc = sealChunk(data, len, index, final);
        lock.lock();
        // Only the first failure is kept. The next submit or finish returns it and queues nothing
        // more.
        if (rc != 0 && m_workerRc == 0)
            m_workerRc = rc;
        m_busy = false;
        m_cond.notify_all();
    }
}

int KistSealWriter::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Idle means no queued job and none in progress; returns the sticky worker error.
    m_cond.wait(lock, [this] { return !m_hasJob && !m_busy; });
    return m_workerRc;
}

int KistSealWriter::submit(bool final)
{
    // The worker is done with the previous buffer once it is idle, so the
    // caller may refill that one next.
    const int rc = waitIdle();
    if (rc != 0)
        return rc;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Hands over a pointer into the current buffer, not a copy. The swap below sends the
        // caller to the other buffer, so this one is not written while it is sealed.
        m_jobData = m_bufs[m_cur].data();
        m_jobLen = m_fill;
        m_jobIndex = m_index++;
        m_jobFinal = final;
        m_hasJob = true;
    }
    m_cond.notify_all();
    // Switches to the other buffer, whose last job the waitIdle above saw finish; e.g. chunks 0, 2
    // and 4 seal from buffer 0, and chunks 1, 3 and 5 from buffer 1.
    m_cur ^= 1;
    m_fill = 0;
    return 0;
}

int KistSealWriter::write(const void *data, size_t len)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    while (len) {
        std::vector<unsigned char> &buf = m_bufs[m_cur];
        // Copies as much as fits; a 2.5 MiB write fills and submits two chunks and leaves 0.5 MiB
        // buffered.
        const size_t take = std::min(len, buf.size() - m_fill);
        memcpy(buf.data() + m_fill, p, take);
        m_fill += take;
        p += take;
        len -= take;
        // Only full buffers are submitted here, so every non-final chunk is exactly kChunkSize, as
        // readChunk demands.
        if (m_fill == buf.size()) {
            const int rc = submit(false);
            if (rc != 0)
                return rc;
        }
    }
    return 0;
}

int KistSealWriter::finish()
{
    // The final chunk is whatever remains, possibly empty when the data was an exact multiple of
    // kChunkSize. waitIdle then waits until it has been written.
    const int rc = submit(true);
    return rc != 0 ? rc : waitIdle();
}

KistSealReader::~KistSealReader()
{
    // A worker waiting in workerLoop sees m_stop and returns; a readChunk already in progress
    // finishes before join returns.
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_worker.join();
    }
    if (m_hd)
        gcry_cipher_close(m_hd);
    for (auto &b : m_bufs) {
        if (!b.empty())
            explicit_bzero(b.data(), b.size());
    }
}

// Reads exactly len bytes across short reads. End of file before any byte is a clean eof returning
// 0; end of file after some bytes is -ErrCorrupt, a record cut short.
int KistSealReader::readAll(void *data, size_t len, bool *eof)
{
    char *p = static_cast<char *>(data);
    size_t got = 0;
    *eof = false;
    while (got < len) {
        const ssize_t r = ::read(m_fd, p + got, len - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            log_error("cannot read sealed data: %s", strerror(errno));
            return -error_from_errno(errno);
        }
        if (r == 0) {
            *eof = true;
            return got == 0 ? 0 : -ErrCorrupt;
        }
        got += static_cast<size_t>(r);
    }
    return 0;
}

int KistSealReader::begin(int fd, const std::string &boxPriv)
{
    const int rc = setUp(fd, boxPriv);
    if (rc == 0)
        m_worker = std::thread(&KistSealReader::workerLoop, this);
    return rc;
}

int KistSealReader::beginRandomAccess(int fd, const std::string &boxPriv)
{
    return setUp(fd, boxPriv);
}

namespace {

// On-disk size of one full chunk record: length, flag, kChunkSize bytes of ciphertext and the tag.
constexpr uint64_t kChunkRecord = 4 + 1 + KistSealStream::kChunkSize + KistCrypto::kTagSize;

} // namespace

int KistSealReader::chunkCount(uint64_t *count)
{
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        log_error("cannot examine the sealed data: %s", strerror(errno));
        return -error_from_errno(errno);
    }
    // Counts records rounding up, so a partial tail counts as a chunk; e.g. two full records plus
    // 100 bytes give 3.
    const uint64_t body = static_cast<uint64_t>(st.st_size) - KistSealStream::kHeaderSize;
    *count = (body + kChunkRecord - 1) / kChunkRecord;
    return 0;
}

int KistSealReader::chunkAt(uint64_t index, unsigned char *buf, size_t *len, bool *final)
{
    uint64_t count = 0;
    int rc = chunkCount(&count);
    if (rc != 0)
        return rc;
    // Records sit at fixed offsets because every non-final chunk is full; chunk 2 starts at 44 + 2
    // * kChunkRecord.
    const off_t at = static_cast<off_t>(KistSealStream::kHeaderSize + index * kChunkRecord);
    struct stat st;
    fstat(m_fd, &st);
    *final = index + 1 == count;
    *len = KistSealStream::kChunkSize;
    if (*final) {
        // Only the last record may be short. Its length is the room left minus the 5-byte head and
        // the tag, capped at kChunkSize; e.g. 21 + 1000 bytes left give 1000, and 21 or fewer give
        // 0.
        const uint64_t room = static_cast<uint64_t>(st.st_size - at);
        *len = room > 5 + KistCrypto::kTagSize ? std::min<uint64_t>(room - 5 - KistCrypto::kTagSize, *len) : 0;
    }
    if (index >= count)
        return -ErrCorrupt;
    // The whole record is read with pread at its offset, so calls in any order do not depend on
    // the file position.
    std::vector<unsigned char> record(5 + *len + KistCrypto::kTagSize);
    const ssize_t got = pread(m_fd, record.data(), record.size(), at);
    if (got < 0) {
        log_error("cannot read sealed data: %s", strerror(errno));
        return -error_from_errno(errno);
    }
    const size_t n = getBe(record.data(), 4);
    // The stored length and flag must match what the record's position implies, so a record
    // claiming the wrong size or finality is rejected before decryption.
    if (static_cast<size_t>(got) != record.size() || n != *len || record[4] != (*final ? 1 : 0)) {
        log_error("sealed chunk %llu has a damaged header", static_cast<unsigned long long>(index));
        return -ErrCorrupt;
    }
    if ((rc = startChunk(m_hd, m_header, index, *final)) != 0)
        return rc;
    // Decrypts a copy in the caller's buffer; on a bad tag the buffer is zeroed, so no
    // unauthenticated plaintext is left there.
    memcpy(buf, record.data() + 5, n);
    gcry_error_t err = gcry_cipher_final(m_hd);
    if (!err)
        err = gcry_cipher_decrypt(m_hd, buf, n, nullptr, 0);
    if (!err)
        err = gcry_cipher_checktag(m_hd, record.data() + 5 + n, KistCrypto::kTagSize);
    if (err) {
        explicit_bzero(buf, n);
        log_error("sealed chunk %llu failed authentication: %s", static_cast<unsigned long long>(index),
                  gcry_strerror(err));
        return -ErrCorrupt;
    }
    return 0;
}

int KistSealReader::setUp(int fd, const std::string &boxPriv)
{
    m_fd = fd;
    unsigned char head[KistSealStream::kHeaderSize];
    bool eof = false;
    // Magic and chunk size must match this build's constants before any key work is done.
    int rc = readAll(head, sizeof head, &eof);
    if (rc != 0 || eof || memcmp(head, KistSealStream::kMagic, 8) != 0
        || getBe(head + 40, 4) != KistSealStream::kChunkSize) {
        log_error("the sealed data has no valid header");
        // Read errors keep their own code; a short header, bad magic or wrong chunk size become
        // -ErrCorrupt.
        return rc && rc != -ErrCorrupt ? rc : -ErrCorrupt;
    }
    m_header.assign(reinterpret_cast<const char *>(head), sizeof head);
    // Bytes 8 to 39 of the header hold the writer's ephemeral public key.
    const std::string ephPub = m_header.substr(8, 32);
    std::string pub, shared, key;
    // The box's own public key is recomputed from the private key because the derivation mixes it
    // in, as the writer did with boxPub.
    rc = KistCrypto::x25519Public(boxPriv, pub);
    if (rc == 0)
        rc = KistCrypto::x25519(boxPriv, ephPub, shared);
    if (rc == 0)
        rc = KistCrypto::deriveKey("kistadm archive", shared, ephPub, pub, key);
    if (rc == 0)
        rc = openCipher(&m_hd, key);
    KistCrypto::wipe(shared);
    KistCrypto::wipe(key);
    if (rc != 0)
        return rc;
    for (auto &b : m_bufs)
        b.resize(KistSealStream::kChunkSize);
    return 0;
}

int KistSealReader::readChunk(unsigned char *buf, size_t *len, bool *final)
{
    *len = 0;
    unsigned char head[5];
    bool eof = false;
    int rc = readAll(head, sizeof head, &eof);
    if (rc != 0)
        return rc;
    if (eof) {
        log_error("the sealed data ends before its final chunk");
        return -ErrCorrupt;
    }
    // The length must be at most kChunkSize, the flag 0 or 1, and the length full unless the chunk
    // is final; anything else marks a damaged head.
    const size_t n = getBe(head, 4);
    *final = head[4] == 1;
    if (n > KistSealStream::kChunkSize || head[4] > 1 || (!*final && n != KistSealStream::kChunkSize)) {
        log_error("sealed chunk %llu has a damaged header", static_cast<unsigned long long>(m_index));
        return -ErrCorrupt;
    }
    unsigned char tag[KistCrypto::kTagSize];
    rc = readAll(buf, n, &eof);
    // A zero-length final chunk reads nothing, so eof is an error only when n bytes were expected.
    if (rc == 0 && (eof && n))
        rc = -ErrCorrupt;
    if (rc == 0)
        rc = readAll(tag, sizeof tag, &eof);
    if (rc == 0 && eof)
        rc = -ErrCorrupt;
    if (rc == 0)
        rc = startChunk(m_hd, m_header, m_index, *final);
    if (rc != 0) {
        if (rc == -ErrCorrupt)
            log_error("sealed chunk %llu is cut short", static_cast<unsigned long long>(m_index));
        return rc;
    }
    gcry_error_t err = gcry_cipher_final(m_hd);
    if (!err)
        err = gcry_cipher_decrypt(m_hd, buf, n, nullptr, 0);
    if (!err)
        err = gcry_cipher_checktag(m_hd, tag, sizeof tag);
    if (err) {
        explicit_bzero(buf, n);
        log_error("sealed chunk %llu failed authentication: %s", static_cast<unsigned long long>(m_index),
                  gcry_strerror(err));
        return -ErrCorrupt;
    }
    // Advances only after authentication, so m_index is the position, and thus the nonce, expected
    // for the next chunk.
    ++m_index;
    if (*final) {
        char extra;
        // A final chunk must end the file; any further byte, or a read error, rejects the stream
        // even though every chunk authenticated.
        if (::read(m_fd, &extra, 1) != 0) {
            explicit_bzero(buf, n);
            log_error("data follows the final sealed chunk");
            return -ErrCorrupt;
        }
    }
    *len = n;
    return 0;
}

void KistSealReader::workerLoop()
{
    for (uint64_t j = 0;; ++j) {
        {
            // Two buffers: chunk j may go where chunk j - 2 was once the
            // caller has moved past it.
            std::unique_lock<std::mutex> lock(m_mutex);
            // Chunk j overwrites buffer j % 2, so it waits until the caller has released chunk j -
            // 2; e.g. before the first next(), chunks 0 and 1 may already be read.
            m_cond.wait(lock, [&] { return m_stop || j < m_released + 2; });
            if (m_stop)
                return;
        }
        size_t n = 0;
        bool final = false;
        // readChunk runs without the lock; only the worker uses m_index, m_hd and the file here.
        const int rc = readChunk(m_bufs[j % 2].data(), &n, &final);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (rc != 0) {
            // An error or the final chunk ends the worker. next() then hands out what was produced
            // and reports the error once that runs out.
            m_workerRc = rc;
            m_workerDone = true;
        } else {
            m_lens[j % 2] = n;
            m_produced = j + 1;
            if (final) {
                m_finalIndex = j;
                m_workerDone = true;
            }
        }
        m_cond.notify_all();
        if (m_workerDone)
            return;
    }
}

int KistSealReader::next(const void **data, size_t *len)
{
    *len = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t k = m_taken;
    *data = m_bufs[k % 2].data();
    // Once the final chunk has been taken, every further call returns len 0 without waiting.
    if (k > 0 && m_finalIndex == k - 1)
        return 0;
    // The chunk handed out last time is done with.
    m_released = k;
    m_cond.notify_all();
    // Waits until chunk k is ready or the worker has stopped.
    m_cond.wait(lock, [&] { return m_produced > k || m_workerDone; });
    // The worker stopped short of chunk k: its error, or -ErrCorrupt if it stopped without one.
    if (m_produced <= k)
        return m_workerRc != 0 ? m_workerRc : -ErrCorrupt;
    *len = m_lens[k % 2];
    m_taken = k + 1;
    return 0;
}

} // namespace kist
