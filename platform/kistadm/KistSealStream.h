// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <gcrypt.h>
#include <string>
#include <vector>

namespace kist {

// The sealed-archive container: a header carrying an ephemeral X25519 public
// key, then chunks of at most kChunkSize bytes, each encrypted with SM4-GCM.
// Chunk index and a final flag go into each chunk's authenticated data, so
// reordered, dropped or truncated chunks are caught, not just flipped bits.
//   header: "KSEAL001" | ephemeral public key (32) | chunk size (4, BE)
//   chunk:  length (4, BE) | final (1) | ciphertext | tag (16)
class KistSealStream
{
public:
    static constexpr size_t kChunkSize = 1 << 20;
    static constexpr size_t kHeaderSize = 8 + 32 + 4;
    static constexpr char kMagic[9] = "KSEAL001";
};

class KistSealWriter
{
public:
    ~KistSealWriter();
    // Writes the header to `fd`; the content key is shared with `boxPub`.
    int begin(int fd, const std::string &boxPub);
    int write(const void *data, size_t len);
    // Seals the last chunk. The caller syncs and closes the descriptor.
    int finish();
    uint64_t bytesWritten() const { return m_written; }

private:
    // Chunks are encrypted and written on a worker thread while the caller
    // fills the other buffer, so reading the box and sealing overlap.
    int submit(bool final);
    int waitIdle();
    void workerLoop();
    int sealChunk(unsigned char *data, size_t len, uint64_t index, bool final);
    int writeAll(const void *data, size_t len);

    int m_fd = -1;
    gcry_cipher_hd_t m_hd = nullptr;
    std::string m_header;
    std::vector<unsigned char> m_bufs[2];
    int m_cur = 0;
    size_t m_fill = 0;
    uint64_t m_index = 0;
    uint64_t m_written = 0;
    uint64_t m_kicked = 0;

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_hasJob = false;
    bool m_busy = false;
    bool m_stop = false;
    int m_workerRc = 0;
    unsigned char *m_jobData = nullptr;
    size_t m_jobLen = 0;
    uint64_t m_jobIndex = 0;
    bool m_jobFinal = false;
};

class KistSealReader
{
public:
    ~KistSealReader();
    // Reads the header; the box's private key derives the content key.
    int begin(int fd, const std::string &boxPriv);
    // Gives the next authenticated chunk, valid until the next call; len 0
    // once the final chunk is consumed. -ErrCorrupt on any damage,
    // including a missing end.
    int next(const void **data, size_t *len);

    // For salvaging a damaged archive: reads the header and derives the key
    // like begin(), but starts no worker; chunks are then read by index.
    int beginRandomAccess(int fd, const std::string &boxPriv);
    // How many chunks the file holds room for, damaged ones included.
    int chunkCount(uint64_t *count);
    // Reads and authenticates chunk `index` into `buf` (kChunkSize bytes).
    // -ErrCorrupt when it fails; `len` is then the length it would have
    // had, as far as the file's size tells.
    int chunkAt(uint64_t index, unsigned char *buf, size_t *len, bool *final);

private:
    int setUp(int fd, const std::string &boxPriv);
    // A worker thread reads and authenticates the following chunk while
    // the caller restores files from the current one.
    void workerLoop();
    int readChunk(unsigned char *buf, size_t *len, bool *final);
    int readAll(void *data, size_t len, bool *eof);

    int m_fd = -1;
    gcry_cipher_hd_t m_hd = nullptr;
    std::string m_header;
    std::vector<unsigned char> m_bufs[2];
    size_t m_lens[2] = { 0, 0 };
    uint64_t m_index = 0;        // worker: next chunk to read

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_produced = 0;     // chunks ready for the caller
    uint64_t m_released = 0;     // chunks whose buffer the caller gave back
    uint64_t m_taken = 0;        // chunks handed to the caller
    uint64_t m_finalIndex = UINT64_MAX;
    bool m_workerDone = false;
    bool m_stop = false;
    int m_workerRc = 0;
};

} // namespace kist
