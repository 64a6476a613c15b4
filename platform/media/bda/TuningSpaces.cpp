/*
 * Provides DVB-S locators, tuning spaces and tune requests as in-memory objects, and a container
 * that stores spaces under kTuningSpacesKey in LocalMachine, one subkey per unique name with one
 * value per field. The container keeps no state: Count, Enum, Add and Remove each reread every key
 * through LoadAll, which sorts by the stored Index, so a container position is a place in that
 * order. The same field tables drive both reading and writing, so the value names always match.
 * Clones copy values, and a space's default locator is always its own TDVBSLocator copy.
 */
#include "media/bda/TuningSpaces.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "Registry.h"

namespace platform::media {

namespace {

using platform::Registry;
using platform::RootKey;

// Answers IUnknown or any listed iid with the object itself; the object must already be owned by a
// shared_ptr.
template <class Self, class... Iids>
std::shared_ptr<IUnknown> Offer(Self* self, const TGUID& iid, Iids... iids) {
  if (iid == IID_IUnknown || ((iid == iids) || ...)) return self->shared_from_this();
  return nullptr;
}

struct TLocatorField {
  const char* Name;
  int32_t TDVBSLocatorValues::*Field;
};
// Locator values are written only when HasLocator is 1 and are read back the same way, together
// with Locator.WestPosition.
constexpr TLocatorField kLocatorFields[] = {
    {"Locator.CarrierFrequency", &TDVBSLocatorValues::CarrierFrequency},
    {"Locator.InnerFEC", &TDVBSLocatorValues::InnerFEC},
    {"Locator.InnerFECRate", &TDVBSLocatorValues::InnerFECRate},
    {"Locator.OuterFEC", &TDVBSLocatorValues::OuterFEC},
    {"Locator.OuterFECRate", &TDVBSLocatorValues::OuterFECRate},
    {"Locator.Modulation", &TDVBSLocatorValues::Modulation},
    {"Locator.SymbolRate", &TDVBSLocatorValues::SymbolRate},
    {"Locator.SignalPolarisation", &TDVBSLocatorValues::SignalPolarisation},
    {"Locator.OrbitalPosition", &TDVBSLocatorValues::OrbitalPosition},
    {"Locator.Azimuth", &TDVBSLocatorValues::Azimuth},
    {"Locator.Elevation", &TDVBSLocatorValues::Elevation},
};

struct TSpaceField {
  const char* Name;
  int32_t TDVBSTuningSpaceValues::*Field;
};
// On load, a missing or non-integer value becomes -1; a missing text becomes empty.
constexpr TSpaceField kSpaceIntegers[] = {
    {"SystemType", &TDVBSTuningSpaceValues::SystemType},
    {"NetworkID", &TDVBSTuningSpaceValues::NetworkID},
    {"LowOscillator", &TDVBSTuningSpaceValues::LowOscillator},
    {"HighOscillator", &TDVBSTuningSpaceValues::HighOscillator},
    {"LNBSwitch", &TDVBSTuningSpaceValues::LNBSwitch},
    {"SpectralInversion", &TDVBSTuningSpaceValues::SpectralInversion},
};
struct TSpaceText {
  const char* Name;
  std::string TDVBSTuningSpaceValues::*Field;
};
constexpr TSpaceText kSpaceTexts[] = {
    {"UniqueName", &TDVBSTuningSpaceValues::UniqueName},
    {"FriendlyName", &TDVBSTuningSpaceValues::FriendlyName},
    {"NetworkType", &TDVBSTuningSpaceValues::NetworkType},
    {"FrequencyMapping", &TDVBSTuningSpaceValues::FrequencyMapping},
    {"InputRange", &TDVBSTuningSpaceValues::InputRange},
};

// Compares ASCII letters without case; the unsigned char cast keeps tolower defined for bytes
// above 127.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Index is the stored ordering value, not the position returned to callers.
struct TStored {
  int32_t Index = 0;
  std::shared_ptr<TDVBSTuningSpace> Space;
};

// The values of one stored space's key, read at once (names compare without case).
class TKeyValues {
 public:
  // Reads every value of the key once; later lookups search this copy.
  explicit TKeyValues(const std::string& key) : values_(Registry::Values(RootKey::LocalMachine, key)) {}

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  std::optional<int32_t> Integer(std::string_view name) const {
    const platform::RegistryValue* v = Find(name);
    if (!v || v->kind != platform::RegistryValue::Kind::Integer) return std::nullopt;
    return v->integer;
  }
  std::string Text(std::string_view name) const {
    const platform::RegistryValue* v = Find(name);
    return v && v->kind == platform::RegistryValue::Kind::String ? v->text : std::string();
  }

  // A space is stored value by value; a process ended part way leaves a key without some of
  // them, which is not a space (its network type may be missing) and is written again by Add.
  bool Whole() const {
    const auto hasAll = [this](const auto& fields) {
      return std::all_of(std::begin(fields), std::end(fields), [this](const auto& f) { return Has(f.Name); });
    };
    // With HasLocator 0 nothing more is needed; otherwise every locator field and
    // Locator.WestPosition must be present too.
    if (!Has("Index") || !hasAll(kSpaceTexts) || !hasAll(kSpaceIntegers) || !Has("HasLocator")) return false;
    return Integer("HasLocator").value_or(0) == 0 || (hasAll(kLocatorFields) && Has("Locator.WestPosition"));
  }

 private:
  const platform::RegistryValue* Find(std::string_view name) const {
    const auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return SameText(v.name, name); });
    return it == values_.end() ? nullptr : &*it;
  }

  std::vector<platform::RegistryValue> values_;
};

// Skips partial keys and keys with an empty unique name. stable_sort keeps the registry's
// enumeration order among equal indexes.
std::vector<TStored> LoadAll() {
  std::vector<TStored> stored;
  for (const auto& keyName : Registry::SubKeyNames(RootKey::LocalMachine, kTuningSpacesKey)) {
    const TKeyValues values(std::string(kTuningSpacesKey) + "\\" + keyName);
    if (!values.Whole()) continue;
    auto space = std::make_shared<TDVBSTuningSpace>();
    auto& v = space->Values();
    for (const auto& f : kSpaceTexts) v.*f.Field = values.Text(f.Name);
    for (const auto& f : kSpaceIntegers) v.*f.Field = values.Integer(f.Name).value_or(-1);
    if (v.UniqueName.empty()) continue;  // not a space we wrote
    if (values.Integer("HasLocator").value_or(0) != 0) {
      auto locator = std::make_shared<TDVBSLocator>();
      for (const auto& f : kLocatorFields) locator->Values().*f.Field = values.Integer(f.Name).value_or(-1);
      locator->Values().WestPosition = values.Integer("Locator.WestPosition").value_or(0) != 0;
      space->SetDefaultLocator(std::move(locator));
    }
    stored.push_back({values.Integer("Index").value_or(0), std::move(space)});
  }
  std::stable_sort(stored.begin(), stored.end(), [](const TStored& a, const TStored& b) { return a.Index < b.Index; });
  return stored;
}

}  // namespace

// ---------------------------------------------------------------------------------------
std::shared_ptr<IUnknown> TDVBSLocator::QueryInterface(const TGUID& iid) {
  return Offer(this, iid, IID_ILocator, IID_IDVBSLocator);
}

// The clone holds a copy of the values, so later changes to either do not reach the other.
HRESULT TDVBSLocator::Clone(std::shared_ptr<ILocator>& copy) {
  auto clone = std::make_shared<TDVBSLocator>();
  clone->values_ = values_;
  copy = clone;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
std::shared_ptr<IUnknown> TDVBTuneRequest::QueryInterface(const TGUID& iid) {
  return Offer(this, iid, IID_ITuneRequest, IID_IDVBTuneRequest);
}

HRESULT TDVBTuneRequest::get_TuningSpace(std::shared_ptr<ITuningSpace>& space) {
  space = space_;
  return space ? S_OK : E_FAIL;
}

HRESULT TDVBTuneRequest::get_Locator(std::shared_ptr<ILocator>& locator) {
  locator = locator_;
  return locator ? S_OK : E_FAIL;
}

// Keeps a clone of the caller's locator and returns the result of that clone.
HRESULT TDVBTuneRequest::put_Locator(const std::shared_ptr<ILocator>& locator) {
  if (!locator) return E_POINTER;
  return locator->Clone(locator_);
}

// The clone shares the same tuning space object but gets its own locator copy; the locator clone's
// result is not checked.
HRESULT TDVBTuneRequest::Clone(std::shared_ptr<ITuneRequest>& copy) {
  auto clone = std::make_shared<TDVBTuneRequest>(space_);
  if (locator_) locator_->Clone(clone->locator_);
  clone->onid_ = onid_;
  clone->tsid_ = tsid_;
  clone->sid_ = sid_;
  copy = clone;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
std::shared_ptr<IUnknown> TDVBSTuningSpace::QueryInterface(const TGUID& iid) {
  return Offer(this, iid, IID_ITuningSpace, IID_IDVBSTuningSpace);
}

// Only text that parses as a GUID is accepted, and it is stored as given.
HRESULT TDVBSTuningSpace::put_NetworkType(std::string_view clsid) {
  if (!TGUID::Parse(clsid)) return E_INVALIDARG;
  values_.NetworkType = clsid;
  return S_OK;
}

// Hands out a copy; with no default locator the caller gets null and E_FAIL.
HRESULT TDVBSTuningSpace::get_DefaultLocator(std::shared_ptr<ILocator>& locator) {
  locator = nullptr;
  if (!locator_) return E_FAIL;
  return locator_->Clone(locator);
}

// Null clears the default. Otherwise the clone must be a TDVBSLocator, and on failure the old
// locator stays.
HRESULT TDVBSTuningSpace::put_DefaultLocator(const std::shared_ptr<ILocator>& locator) {
  if (!locator) {
    locator_ = nullptr;
    return S_OK;
  }
  std::shared_ptr<ILocator> copy;
  if (FAILED(locator->Clone(copy))) return E_FAIL;
  auto dvbs = std::dynamic_pointer_cast<TDVBSLocator>(copy);
  if (!dvbs) return E_INVALIDARG;
  locator_ = std::move(dvbs);
  return S_OK;
}

// The request shares ownership of this space, which its get_TuningSpace returns.
HRESULT TDVBSTuningSpace::CreateTuneRequest(std::shared_ptr<ITuneRequest>& request) {
  request = std::make_shared<TDVBTuneRequest>(std::static_pointer_cast<ITuningSpace>(shared_from_this()));
  return S_OK;
}

// The locator is rebuilt from its values, so the clone never shares it with the original.
HRESULT TDVBSTuningSpace::Clone(std::shared_ptr<ITuningSpace>& copy) {
  auto clone = std::make_shared<TDVBSTuningSpace>();
  clone->values_ = values_;
  if (locator_) {
    clone->locator_ = std::make_shared<TDVBSLocator>();
    clone->locator_->Values() = locator_->Values();
  }
  copy = clone;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
std::shared_ptr<IUnknown> TSystemTuningSpaces::QueryInterface(const TGUID& iid) {
  return Offer(this, iid, IID_ITuningSpaceContainer);
}

// Counts only whole, named keys, as LoadAll does.
HRESULT TSystemTuningSpaces::get_Count(int32_t& count) {
  count = static_cast<int32_t>(LoadAll().size());
  return S_OK;
}

HRESULT TSystemTuningSpaces::EnumTuningSpaces(std::vector<std::shared_ptr<ITuningSpace>>& spaces) {
  spaces.clear();
  for (auto& stored : LoadAll()) spaces.push_back(std::move(stored.Space));
  return S_OK;
}

// Rejects spaces that are not DVB-S, an empty name, or a name with a backslash, which would nest
// the key. The new Index is one above the highest stored, so stored indexes 0 and 2 give 3.
HRESULT TSystemTuningSpaces::Add(const std::shared_ptr<ITuningSpace>& space, int32_t& index) {
  index = -1;
  const auto dvbs = std::dynamic_pointer_cast<TDVBSTuningSpace>(space);
  if (!dvbs) return E_INVALIDARG;
  const auto& v = dvbs->Values();
  if (v.UniqueName.empty() || v.UniqueName.find('\\') != std::string::npos) return E_INVALIDARG;
  const auto stored = LoadAll();
  int32_t next = 0;
  for (const auto& s : stored) {
    std::string name;
    s.Space->get_UniqueName(name);
    // A match ignoring case gives HRESULT_ERROR_DUP_NAME.
    if (SameText(name, v.UniqueName)) return HRESULT_ERROR_DUP_NAME;  // keys compare without case
    next = std::max(next, s.Index + 1);
  }
  const std::string key = std::string(kTuningSpacesKey) + "\\" + v.UniqueName;
  bool ok = Registry::WriteInteger(RootKey::LocalMachine, key, "Index", next);
  // Every write is attempted even after one fails; ok records any failure, and the whole key is
  // then deleted so no partial space remains.
  for (const auto& f : kSpaceTexts) ok = Registry::WriteString(RootKey::LocalMachine, key, f.Name, v.*f.Field) && ok;
  for (const auto& f : kSpaceIntegers) ok = Registry::WriteInteger(RootKey::LocalMachine, key, f.Name, v.*f.Field) && ok;
  const TDVBSLocator* locator = dvbs->DefaultDVBSLocator();
  ok = Registry::WriteInteger(RootKey::LocalMachine, key, "HasLocator", locator ? 1 : 0) && ok;
  if (locator) {
    for (const auto& f : kLocatorFields)
      ok = Registry::WriteInteger(RootKey::LocalMachine, key, f.Name, locator->Values().*f.Field) && ok;
    ok = Registry::WriteInteger(RootKey::LocalMachine, key, "Locator.WestPosition", locator->Values().WestPosition ? 1 : 0) && ok;
  }
  if (!ok) {
    Registry::DeleteKey(RootKey::LocalMachine, key);
    return E_FAIL;
  }
  // The new Index is above every stored one, so the space sorts last and its position equals the
  // earlier count.
  index = static_cast<int32_t>(stored.size());
  return S_OK;
}

// index is a position in LoadAll's order, not the stored Index value; the key is deleted by the
// space's unique name.
HRESULT TSystemTuningSpaces::Remove(int32_t index) {
  const auto stored = LoadAll();
  if (index < 0 || index >= static_cast<int32_t>(stored.size())) return E_INVALIDARG;
  std::string name;
  stored[index].Space->get_UniqueName(name);
  return Registry::DeleteKey(RootKey::LocalMachine, std::string(kTuningSpacesKey) + "\\" + name) ? S_OK : E_FAIL;
}

}  // namespace platform::media
