// A COM port or a pair of pipes as a line channel. Windows cannot wait on a pipe for bytes, nor
// write to one without blocking, so a thread of the channel's own reads into an inbox and
// another writes from an outbox; the door only ever touches the boxes, and the threads set the
// events its wait sleeps on.
#include <winsock2.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/line_channel.h"

namespace cordavel::platform {

namespace {

// The most the boxes hold: what the door's own buffers hold.
constexpr size_t InboxLimit = 4096;
constexpr size_t OutboxLimit = 65536;
// How long an inherited COM handle (perhaps not open for overlapped I/O, when a read in progress
// holds up every write) waits for a byte before its read gives the writer a turn.
constexpr DWORD SharedReadMs = 100;
// How long the channel, as it closes, waits for each of its threads.
constexpr DWORD StopWaitMs = 100;

// What the door and the two threads share; it lives as long as the last of them.
struct Boxes {
  HANDLE In = INVALID_HANDLE_VALUE;
  HANDLE Out = INVALID_HANDLE_VALUE;
  bool Overlapped = false;
  bool Com = false;  // a COM port, whose read that finds nothing in time gives 0 bytes
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<uint8_t> Inbox;
  std::vector<uint8_t> Outbox;
  bool InEnded = false;
  bool OutFailed = false;
  bool Writing = false;
  bool Stopping = false;
  HANDLE ReadReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Room = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  ~Boxes() {
    CloseHandle(ReadReady);
    CloseHandle(Room);
  }
};

// One read or write of the whole or part of SIZE bytes on HANDLE, waiting for it: the count
// done, or -1 on a failure (a broken pipe, a port that went away).
long long Transfer(Boxes& boxes, HANDLE handle, bool writing, void* data, DWORD size) {
  OVERLAPPED overlapped{};
  OVERLAPPED* with = nullptr;
  if (boxes.Overlapped) {
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    with = &overlapped;
  }
  DWORD done = 0;
  BOOL ok = writing ? WriteFile(handle, data, size, &done, with)
                    : ReadFile(handle, data, size, &done, with);
  if (!ok && with && GetLastError() == ERROR_IO_PENDING) {
    ok = GetOverlappedResult(handle, with, &done, TRUE);
  }
  if (with) CloseHandle(overlapped.hEvent);
  return ok ? static_cast<long long>(done) : -1;
}

// The reading thread: whatever comes goes into the inbox while it has room.
DWORD WINAPI ReadLoop(void* parameter) {
  std::shared_ptr<Boxes> boxes = *static_cast<std::shared_ptr<Boxes>*>(parameter);
  delete static_cast<std::shared_ptr<Boxes>*>(parameter);
  uint8_t chunk[InboxLimit];
  for (;;) {
    size_t room = 0;
    {
      std::unique_lock<std::mutex> hold(boxes->Lock);
      boxes->Changed.wait(hold,
                          [&] { return boxes->Stopping || boxes->Inbox.size() < InboxLimit; });
      if (boxes->Stopping) return 0;
      room = InboxLimit - boxes->Inbox.size();
    }
    long long got = Transfer(*boxes, boxes->In, false, chunk, static_cast<DWORD>(room));
    std::lock_guard<std::mutex> hold(boxes->Lock);
    // A pipe's end of file is a failed read (a broken pipe) or, for a file or a pipe of another
    // kind, a read of nothing; a COM port's read of nothing has only timed out.
    if (got < 0 || (got == 0 && !boxes->Com)) {
      boxes->InEnded = true;
      SetEvent(boxes->ReadReady);
      return 0;
    }
    if (got == 0) continue;
    boxes->Inbox.insert(boxes->Inbox.end(), chunk, chunk + got);
    SetEvent(boxes->ReadReady);
  }
}

// The writing thread: the outbox is taken whole and written out, room set each time.
DWORD WINAPI WriteLoop(void* parameter) {
  std::shared_ptr<Boxes> boxes = *static_cast<std::shared_ptr<Boxes>*>(parameter);
  delete static_cast<std::shared_ptr<Boxes>*>(parameter);
  std::vector<uint8_t> sending;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(boxes->Lock);
      boxes->Writing = false;
      boxes->Changed.wait(hold, [&] { return boxes->Stopping || !boxes->Outbox.empty(); });
      if (boxes->Outbox.empty()) return 0;  // stopping, with nothing left to write
      sending.swap(boxes->Outbox);
      boxes->Outbox.clear();
      boxes->Writing = true;
      SetEvent(boxes->Room);
    }
    size_t done = 0;
    while (done < sending.size()) {
      long long wrote = Transfer(*boxes, boxes->Out, true, sending.data() + done,
                                 static_cast<DWORD>(sending.size() - done));
      if (wrote <= 0) {
        std::lock_guard<std::mutex> hold(boxes->Lock);
        boxes->OutFailed = true;
        boxes->Writing = false;
        SetEvent(boxes->Room);
        return 0;
      }
      done += static_cast<size_t>(wrote);
    }
    sending.clear();
  }
}

// A thread running LOOP on BOXES, or nullptr when none could be made.
HANDLE StartThread(LPTHREAD_START_ROUTINE loop, const std::shared_ptr<Boxes>& boxes) {
  auto* share = new std::shared_ptr<Boxes>(boxes);
  HANDLE thread = CreateThread(nullptr, SIZE_T{64} * 1024, loop, share, 0, nullptr);
  if (thread == nullptr) delete share;
  return thread;
}

class HandleChannel : public LineChannel {
 public:
  HandleChannel(HANDLE in, HANDLE out, bool com, bool overlapped, bool owned)
      : boxes_(std::make_shared<Boxes>()), com_(com), owned_(owned) {
    boxes_->In = in;
    boxes_->Out = out;
    boxes_->Overlapped = overlapped;
    boxes_->Com = com;
    if (com_) SetUpPort(overlapped);
    reader_ = StartThread(ReadLoop, boxes_);
    writer_ = StartThread(WriteLoop, boxes_);
    if (reader_ == nullptr) boxes_->InEnded = true;
    if (writer_ == nullptr) boxes_->OutFailed = true;
  }

  ~HandleChannel() override {
    {
      std::lock_guard<std::mutex> hold(boxes_->Lock);
      boxes_->Stopping = true;
      boxes_->Outbox.clear();
    }
    boxes_->Changed.notify_all();
    // An overlapped read waits on in its thread until it is cancelled from here.
    CancelIoEx(boxes_->In, nullptr);
    if (boxes_->Out != boxes_->In) CancelIoEx(boxes_->Out, nullptr);
    bool ended = Stop(reader_) & Stop(writer_);
    // A thread that would not end still holds the handles: they go with the process.
    if (owned_ && ended) {
      CloseHandle(boxes_->In);
      if (boxes_->Out != boxes_->In) CloseHandle(boxes_->Out);
    }
  }

  HandleChannel(const HandleChannel&) = delete;
  HandleChannel& operator=(const HandleChannel&) = delete;

  size_t Read(uint8_t* buffer, size_t room, bool& ended) override {
    std::lock_guard<std::mutex> hold(boxes_->Lock);
    size_t part = std::min(room, boxes_->Inbox.size());
    std::copy_n(boxes_->Inbox.begin(), part, buffer);
    boxes_->Inbox.erase(boxes_->Inbox.begin(), boxes_->Inbox.begin() + static_cast<long>(part));
    if (boxes_->Inbox.empty()) {
      if (boxes_->InEnded) {
        ended = part == 0;
      } else {
        ResetEvent(boxes_->ReadReady);
      }
    }
    if (part > 0) boxes_->Changed.notify_all();
    return part;
  }

  size_t Write(const uint8_t* data, size_t size, bool& failed) override {
    std::lock_guard<std::mutex> hold(boxes_->Lock);
    if (boxes_->OutFailed) {
      failed = true;
      return 0;
    }
    size_t part = std::min(size, OutboxLimit - boxes_->Outbox.size());
    boxes_->Outbox.insert(boxes_->Outbox.end(), data, data + part);
    if (part < size) ResetEvent(boxes_->Room);
    if (part > 0) boxes_->Changed.notify_all();
    return part;
  }

  HANDLE ReadEvent() const override { return boxes_->ReadReady; }
  HANDLE RoomEvent() const override { return boxes_->Room; }

  bool Drained() override {
    std::lock_guard<std::mutex> hold(boxes_->Lock);
    return boxes_->OutFailed || (boxes_->Outbox.empty() && !boxes_->Writing);
  }

  bool HasModemLines() const override { return modemLines_; }

  bool Carrier() override {
    DWORD bits = 0;
    if (!GetCommModemStatus(boxes_->In, &bits)) return true;
    return (bits & MS_RLSD_ON) != 0;
  }

 private:
  // A COM port passes every byte as it is, and a read ends as soon as a byte has come.
  void SetUpPort(bool overlapped) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(boxes_->In, &dcb)) {
      dcb.fBinary = TRUE;
      dcb.fOutX = FALSE;
      dcb.fInX = FALSE;
      dcb.fNull = FALSE;
      dcb.fErrorChar = FALSE;
      dcb.fAbortOnError = FALSE;
      SetCommState(boxes_->In, &dcb);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = overlapped ? MAXDWORD - 1 : SharedReadMs;
    SetCommTimeouts(boxes_->In, &timeouts);
    DWORD bits = 0;
    modemLines_ = GetCommModemStatus(boxes_->In, &bits) != 0;
  }

  // End THREAD: a read or write it is blocked in is cancelled. Whether it ended.
  static bool Stop(HANDLE thread) {
    if (thread == nullptr) return true;
    CancelSynchronousIo(thread);
    bool ended = WaitForSingleObject(thread, StopWaitMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
  }

  std::shared_ptr<Boxes> boxes_;
  bool com_;
  bool owned_;
  bool modemLines_ = false;
  HANDLE reader_ = nullptr;
  HANDLE writer_ = nullptr;
};

}  // namespace

std::unique_ptr<LineChannel> MakeHandleChannel(HANDLE in, HANDLE out, bool com, bool overlapped,
                                               bool owned) {
  return std::make_unique<HandleChannel>(in, out, com, overlapped, owned);
}

}  // namespace cordavel::platform
