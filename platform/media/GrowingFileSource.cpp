#include "media/GrowingFileSource.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gst/base/gstbasesrc.h>

#include <array>
#include <mutex>
#include <optional>
#include <span>

namespace platform::media {

namespace {

// Bytes asked of the file at a time, and how often the end of a growing file is looked at.
constexpr guint kBlockSize = 32 * 1024;
constexpr gint64 kPollMicroseconds = 10'000;

struct TGrowingFileSrc {
  GstBaseSrc Parent;
  gchar* Location;
  int Fd;
  GMutex Lock;
  GCond Wake;
  gboolean Flushing;
  // The size last seen at the end of the data and when it last changed (monotonic µs).
  gint64 LastSize;
  gint64 LastGrowth;
  // The time a demultiplexer asked for before it turned it into bytes (GST_CLOCK_TIME_NONE
  // when none is pending). Guarded by the object lock.
  GstClockTime SoughtTime;
  // The byte the demultiplexer asked for with that time (-1 when none is pending). Guarded
  // by the object lock.
  gint64 SoughtByte;
};

struct TGrowingFileSrcClass {
  GstBaseSrcClass Parent;
};

GType GrowingFileSrcType();
GstBaseSrcClass* parentClass = nullptr;

TGrowingFileSrc* Self(gpointer object) { return reinterpret_cast<TGrowingFileSrc*>(object); }

void Finalize(GObject* object) {
  TGrowingFileSrc* self = Self(object);
  g_free(self->Location);
  g_mutex_clear(&self->Lock);
  g_cond_clear(&self->Wake);
  G_OBJECT_CLASS(parentClass)->finalize(object);
}

gboolean Start(GstBaseSrc* base) {
  TGrowingFileSrc* self = Self(base);
  self->Fd = self->Location ? ::open(self->Location, O_RDONLY | O_CLOEXEC) : -1;
  if (self->Fd < 0) {
    GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("Cannot open the file \"%s\".", self->Location ? self->Location : ""),
                      GST_ERROR_SYSTEM);
    return FALSE;
  }
  self->LastSize = -1;
  self->LastGrowth = 0;
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  TGrowingFileSrc* self = Self(base);
  if (self->Fd >= 0) ::close(self->Fd);
  self->Fd = -1;
  return TRUE;
}

gboolean GetSize(GstBaseSrc* base, guint64* size) {
  struct stat info {};
  if (Self(base)->Fd < 0 || fstat(Self(base)->Fd, &info) != 0) return FALSE;
  *size = static_cast<guint64>(info.st_size);
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

// The base source takes the file's size at its start for the length of its stream: it cuts
// byte seeks back to that length and answers length queries with it. The length follows
// the file instead, taken again before each seek and length query and at each read.
void FollowFileSize(GstBaseSrc* base) {
  guint64 size = 0;
  if (!GetSize(base, &size)) return;
  GST_OBJECT_LOCK(base);
  if (base->segment.format == GST_FORMAT_BYTES) base->segment.duration = static_cast<gint64>(size);
  GST_OBJECT_UNLOCK(base);
}

// A seek in time is refused: its time is kept for the seek in bytes that the demultiplexer
// sends next (DoSeek).
gboolean Event(GstBaseSrc* base, GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    GstFormat format = GST_FORMAT_UNDEFINED;
    gint64 start = -1;
    gst_event_parse_seek(event, nullptr, &format, nullptr, nullptr, &start, nullptr, nullptr);
    if (format == GST_FORMAT_TIME) {
      GST_OBJECT_LOCK(base);
      Self(base)->SoughtTime = start >= 0 ? static_cast<GstClockTime>(start) : GST_CLOCK_TIME_NONE;
      GST_OBJECT_UNLOCK(base);
      return FALSE;
    }
    GST_OBJECT_LOCK(base);
    Self(base)->SoughtByte = format == GST_FORMAT_BYTES ? start : -1;
    GST_OBJECT_UNLOCK(base);
    FollowFileSize(base);
  }
  return parentClass->event(base, event);
}

// How far before a time reading starts: the group of pictures of that time and the
// multiplexer's lead of the data over its time stamps.
constexpr GstClockTime kSeekLead = 3 * GST_SECOND / 2;

// A pack of the program stream: where its header starts and its system clock reference
// (90 kHz units).
struct TPack {
  guint64 Offset;
  guint64 Clock;
};

// The first pack header at or after the offset, within a few packs' length.
std::optional<TPack> PackFrom(int fd, guint64 offset) {
  constexpr size_t kWindow = 16 * 1024;
  constexpr size_t kHeader = 10;  // start code and the six bytes of the clock reference
  std::array<guint8, kWindow> bytes{};
  ssize_t got = -1;
  do got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  while (got < 0 && errno == EINTR);
  if (got < static_cast<ssize_t>(kHeader)) return std::nullopt;
  const std::span<const guint8> read(bytes.data(), static_cast<size_t>(got));
  for (size_t at = 0; at + kHeader <= read.size(); ++at) {
    if (read[at] != 0 || read[at + 1] != 0 || read[at + 2] != 1 || read[at + 3] != 0xBA) continue;
    const std::span<const guint8> d = read.subspan(at + 4, 6);
    // The marker bits of an MPEG-2 pack header.
    if ((d[0] & 0xC4) != 0x44 || (d[2] & 0x04) != 0x04 || (d[4] & 0x04) != 0x04 || (d[5] & 0x01) != 0x01) continue;
    const guint64 clock = (guint64{d[0] & 0x38u} << 27) | (guint64{d[0] & 0x03u} << 28) | (guint64{d[1]} << 20) |
                          (guint64{d[2] & 0xF8u} << 12) | (guint64{d[2] & 0x03u} << 13) | (guint64{d[3]} << 5) |
                          (guint64{d[4]} >> 3);
    return TPack{offset + at, clock};
  }
  return std::nullopt;
}

// The last pack before the time (from the first pack of the file), found by halving the
// file; nullopt when the file holds no pack headers where looked.
std::optional<guint64> PackBefore(int fd, guint64 size, GstClockTime time) {
  const std::optional<TPack> first = PackFrom(fd, 0);
  if (!first) return std::nullopt;
  const guint64 wanted = first->Clock + gst_util_uint64_scale(time, 90'000, GST_SECOND);
  guint64 low = first->Offset, high = size;
  while (high - low > 32 * 1024) {
    const guint64 middle = low + (high - low) / 2;
    const std::optional<TPack> pack = PackFrom(fd, middle);
    if (pack && pack->Clock < wanted) low = pack->Offset;
    else high = middle;
  }
  return low;
}

// A demultiplexer seeks in time first and, when that is refused, at the bytes its average
// byte rate gives for that time. Its segment starts at the time of those bytes by the same
// rate, which holds also where the bytes lie past what the file holds now: they are kept.
// But that average is only what the demultiplexer has read so far, and the pictures of the
// time may begin before it (the group of pictures they belong to, sent ahead of their time):
// reading starts at the pack a little before the time by the stream's own clock, and what
// comes before the time is cut off behind the demultiplexer as usual, so that the first
// picture shown is the one asked for.
gboolean DoSeek(GstBaseSrc* base, GstSegment* segment) {
  if (segment->format != GST_FORMAT_BYTES) return FALSE;
  TGrowingFileSrc* self = Self(base);
  GST_OBJECT_LOCK(base);
  const GstClockTime sought = self->SoughtTime;
  const gint64 soughtByte = self->SoughtByte;
  self->SoughtTime = GST_CLOCK_TIME_NONE;
  self->SoughtByte = -1;
  GST_OBJECT_UNLOCK(base);
  if (soughtByte > static_cast<gint64>(segment->start)) segment->start = static_cast<guint64>(soughtByte);
  segment->time = segment->start;
  if (!GST_CLOCK_TIME_IS_VALID(sought) || sought == 0 || segment->start == 0) return TRUE;
  guint64 size = 0;
  const std::optional<guint64> pack =
      GetSize(base, &size) ? PackBefore(self->Fd, size, sought > kSeekLead ? sought - kSeekLead : 0) : std::nullopt;
  if (pack) {
    segment->position = *pack;
  } else {
    const guint64 lead = gst_util_uint64_scale(segment->start, kSeekLead, sought);
    segment->position = segment->start > lead ? segment->start - lead : 0;
  }
  return TRUE;
}

// Push mode only: a demultiplexer that pulls reads the file's length once, at its start.
// A length query is answered with the file's size now.
gboolean Query(GstBaseSrc* base, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION) FollowFileSize(base);
  if (GST_QUERY_TYPE(query) != GST_QUERY_SCHEDULING) return parentClass->query(base, query);
  gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
  gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
  return TRUE;
}

// True while the file is still being written: it changed within the quiet time, by its own
// time of change or by a change of size seen here.
bool StillWritten(TGrowingFileSrc* self) {
  struct stat info {};
  if (fstat(self->Fd, &info) != 0) return false;
  const gint64 now = g_get_monotonic_time();
  if (info.st_size != self->LastSize) {
    if (self->LastSize >= 0) self->LastGrowth = now;
    self->LastSize = info.st_size;
  }
  constexpr gint64 quiet = std::chrono::duration_cast<std::chrono::microseconds>(kGrowingFileQuietTime).count();
  if (self->LastGrowth > 0 && now - self->LastGrowth < quiet) return true;
  const gint64 changed = static_cast<gint64>(info.st_mtim.tv_sec) * G_USEC_PER_SEC + info.st_mtim.tv_nsec / 1000;
  return g_get_real_time() - changed < quiet;
}

GstFlowReturn Create(GstBaseSrc* base, guint64 offset, guint size, GstBuffer** out) {
  TGrowingFileSrc* self = Self(base);
  const guint length = size > 0 ? size : kBlockSize;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, length, nullptr);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }
  for (;;) {
    const ssize_t got = ::pread(self->Fd, map.data, length, static_cast<off_t>(offset));
    if (got > 0) {
      FollowFileSize(base);
      gst_buffer_unmap(buffer, &map);
      gst_buffer_resize(buffer, 0, got);
      GST_BUFFER_OFFSET(buffer) = offset;
      GST_BUFFER_OFFSET_END(buffer) = offset + static_cast<guint64>(got);
      *out = buffer;
      return GST_FLOW_OK;
    }
    if (got < 0 && errno == EINTR) continue;
    GstFlowReturn result = GST_FLOW_OK;
    if (got < 0) {
      GST_ELEMENT_ERROR(base, RESOURCE, READ, (nullptr), GST_ERROR_SYSTEM);
      result = GST_FLOW_ERROR;
    } else if (!StillWritten(self)) {
      result = GST_FLOW_EOS;
    } else {
      // At the end of what was written so far: wait for more, or for a flush or stop.
      g_mutex_lock(&self->Lock);
      if (!self->Flushing) g_cond_wait_until(&self->Wake, &self->Lock, g_get_monotonic_time() + kPollMicroseconds);
      if (self->Flushing) result = GST_FLOW_FLUSHING;
      g_mutex_unlock(&self->Lock);
    }
    if (result != GST_FLOW_OK) {
      gst_buffer_unmap(buffer, &map);
      gst_buffer_unref(buffer);
      return result;
    }
  }
}

// A flush or stop wakes a wait at the end of the file; its end lets reading go on.
gboolean SetFlushing(GstBaseSrc* base, gboolean flushing) {
  TGrowingFileSrc* self = Self(base);
  g_mutex_lock(&self->Lock);
  self->Flushing = flushing;
  if (flushing) g_cond_broadcast(&self->Wake);
  g_mutex_unlock(&self->Lock);
  return TRUE;
}

gboolean Unlock(GstBaseSrc* base) { return SetFlushing(base, TRUE); }
gboolean UnlockStop(GstBaseSrc* base) { return SetFlushing(base, FALSE); }

void ClassInit(gpointer klass, gpointer) {
  parentClass = GST_BASE_SRC_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate source = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element, &source);
  gst_element_class_set_static_metadata(element, "Growing file source", "Source/File",
                                        "Reads a file that is still being written, waiting at its end",
                                        "Tavelo");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_size = GetSize;
  base->is_seekable = IsSeekable;
  base->query = Query;
  base->event = Event;
  base->do_seek = DoSeek;
  base->create = Create;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
}

void InstanceInit(GTypeInstance* instance, gpointer) {
  TGrowingFileSrc* self = Self(instance);
  self->Location = nullptr;
  self->Fd = -1;
  g_mutex_init(&self->Lock);
  g_cond_init(&self->Wake);
  self->Flushing = FALSE;
  self->LastSize = -1;
  self->LastGrowth = 0;
  self->SoughtTime = GST_CLOCK_TIME_NONE;
  self->SoughtByte = -1;
  GstBaseSrc* base = GST_BASE_SRC(instance);
  gst_base_src_set_blocksize(base, kBlockSize);
  // The file's size is no end: the source says where its stream ends.
  gst_base_src_set_automatic_eos(base, FALSE);
}

GType GrowingFileSrcType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    const GTypeInfo info{sizeof(TGrowingFileSrcClass), nullptr, nullptr, ClassInit, nullptr, nullptr,
                         sizeof(TGrowingFileSrc), 0, InstanceInit, nullptr};
    type = g_type_register_static(GST_TYPE_BASE_SRC, "TaveloGrowingFileSrc", &info, GTypeFlags(0));
  });
  return type;
}

}  // namespace

bool RegisterGrowingFileSource() {
  static const bool registered =
      gst_element_register(nullptr, kGrowingFileSourceFactory, GST_RANK_NONE, GrowingFileSrcType()) != FALSE;
  return registered;
}

void SetGrowingFileLocation(GstElement* element, const std::string& location) {
  if (!element || !G_TYPE_CHECK_INSTANCE_TYPE(element, GrowingFileSrcType())) return;
  TGrowingFileSrc* self = Self(element);
  GST_OBJECT_LOCK(element);
  g_free(self->Location);
  self->Location = g_strdup(location.c_str());
  GST_OBJECT_UNLOCK(element);
}

}  // namespace platform::media
