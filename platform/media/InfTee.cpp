#include "media/InfTee.h"

#include "media/DemuxOutputPin.h"

namespace platform::media {

namespace {

class TTeeInputPin : public TBasePin {
 public:
  explicit TTeeInputPin(TInfTee& tee) : TBasePin(tee, PINDIR_INPUT, "Input"), tee_(tee) {}

 protected:
  HRESULT OnReceive(std::span<const uint8_t> data) override {
    for (TBasePin* out : tee_.Outputs())
      if (out->IsConnected()) out->Deliver(data);
    return S_OK;
  }

 private:
  TInfTee& tee_;
};

class TTeeOutputPin : public TBasePin {
 public:
  TTeeOutputPin(TInfTee& tee, std::string name) : TBasePin(tee, PINDIR_OUTPUT, std::move(name)), tee_(tee) {}

 protected:
  std::vector<AM_MEDIA_TYPE> MediaTypes() const override {
    const AM_MEDIA_TYPE in = tee_.InputType();
    if (in.majortype.IsNull()) return {};
    return {in};
  }
  // An output carries exactly the input's type; without an input connection it takes none.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) const override {
    const AM_MEDIA_TYPE in = tee_.InputType();
    return !in.majortype.IsNull() && in.majortype == mt.majortype && in.subtype == mt.subtype ? S_OK : S_FALSE;
  }
  HRESULT CompleteConnect(const std::shared_ptr<IPin>&) override {
    tee_.OutputsChanged();
    return S_OK;
  }

 private:
  TInfTee& tee_;
};

}  // namespace

TInfTee::TInfTee() : TGstFilter(CLSID_InfTee) {
  AddPin(std::make_unique<TTeeInputPin>(*this));
  OutputsChanged();
}

AM_MEDIA_TYPE TInfTee::InputType() {
  return PinObjects().front()->ConnectionType();
}

// Keeps exactly one free output pin at the end.
void TInfTee::OutputsChanged() {
  int free = 0;
  for (TBasePin* p : PinObjects())
    if (p->Direction() == PINDIR_OUTPUT && !p->IsConnected()) ++free;
  if (free == 0) AddPin(std::make_unique<TTeeOutputPin>(*this, "Output" + std::to_string(nextOutput_++)));
}

bool TInfTee::BuildElements(TGstBuildContext& ctx) {
  // Right behind a demultiplexer output, each branch has an appsrc of its own instead.
  if (FedFromOwnThread(*Input())) return true;
  GstElement* tee = Make(ctx, "tee");
  if (!tee) return false;
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  const auto pins = Pins();
  GstPad* sink = StaticPad(tee, "sink");
  ctx.MapPin(pins[0].get(), sink);
  gst_object_unref(sink);
  const size_t linked = LinkedOutputs(ctx);
  for (size_t i = 1; i < pins.size(); ++i) {
    if (!ctx.IsLinked(pins[i].get())) continue;
    const TBasePin* peer = AsBasePin(PinObjects()[i]->Peer());
    const auto* next = peer ? dynamic_cast<const TGstFilter*>(&peer->Filter()) : nullptr;
    if (linked == 1 || (next && next->QueuesInput(*peer))) {
      // A single branch needs no queue to keep it from holding up others: it runs on the
      // input's thread (one thread hop less per buffer); nor does a branch that begins
      // with a queue of its own.
      GstPad* src = gst_element_request_pad_simple(tee, "src_%u");
      if (!src) return false;
      ctx.MapPin(pins[i].get(), src);
      gst_object_unref(src);
      continue;
    }
    GstElement* queue = Make(ctx, "queue");
    if (!queue) return false;
    g_object_set(queue, "max-size-time", static_cast<guint64>(2 * GST_SECOND), "max-size-bytes", 0u,
                 "max-size-buffers", 0u, "leaky", 2 /* downstream */, nullptr);
    if (!gst_element_link(tee, queue)) return false;
    GstPad* src = StaticPad(queue, "src");
    ctx.MapPin(pins[i].get(), src);
    gst_object_unref(src);
  }
  return true;
}

size_t TInfTee::LinkedOutputs(const TGstBuildContext& ctx) const {
  size_t linked = 0;
  for (const TBasePin* out : Outputs())
    if (ctx.IsLinked(out)) ++linked;
  return linked;
}

const TInfTee* TeeOf(const std::shared_ptr<IPin>& pin) {
  const TBasePin* base = AsBasePin(pin);
  return base ? dynamic_cast<const TInfTee*>(&base->Filter()) : nullptr;
}

bool HasOwnSource(const TBasePin& input) {
  if (FedFromOwnThread(input)) return true;
  const TInfTee* tee = TeeOf(input.Peer());
  return tee && FedFromOwnThread(*tee->Input());
}

bool BranchHasOwnThread(const TGstBuildContext& ctx, const TBasePin& input) {
  if (HasOwnSource(input)) return true;
  const TInfTee* tee = TeeOf(input.Peer());
  if (!tee) return false;
  if (tee->LinkedOutputs(ctx) > 1) return true;
  return BranchHasOwnThread(ctx, *tee->Input());
}

}  // namespace platform::media
