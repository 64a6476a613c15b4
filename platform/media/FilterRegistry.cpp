/*
 * Holds the process registry as a heap object created on first use. The standard filters are
 * registered first, then the functions of registrars constructed earlier. Static TFilterRegistrar
 * objects built before that point queue their functions in a pending list that is never destroyed;
 * once the registry is published, later registrars call their function at once. One mutex guards
 * all three tables. Factories and category providers are called only after that mutex is released.
 */
#include "media/FilterRegistry.h"

#include <algorithm>

namespace platform::media {

// A full copy of the classes, filters and providers, which Restore puts back together.
struct TFilterRegistry::TSnapshot {
  std::map<TGUID, TClassFactory> Classes;
  std::vector<TFilterRegistration> Filters;
  std::map<TGUID, std::function<std::vector<TFilterRegistration>()>> Providers;
};

namespace {

struct TPendingRegistrations {
  std::mutex Mutex;
  std::vector<void (*)(TFilterRegistry&)> Functions;
  TFilterRegistry* Registry = nullptr;
};

TPendingRegistrations& Pending() {
  // Never destroyed, so static registrars can reach it in any order of static initialization and
  // destruction.
  static TPendingRegistrations* pending = new TPendingRegistrations();  // never destroyed
  return *pending;
}

}  // namespace

TFilterRegistrar::TFilterRegistrar(void (*fn)(TFilterRegistry&)) {
  TPendingRegistrations& pending = Pending();
  TFilterRegistry* registry = nullptr;
  {
    std::lock_guard lock(pending.Mutex);
    // Until Instance publishes the registry, the function is only queued, and Instance runs it
    // later.
    if (!pending.Registry) {
      pending.Functions.push_back(fn);
      return;
    }
    registry = pending.Registry;
  }
  // Runs outside the pending mutex, against the registry that is already published.
  fn(*registry);
}

TFilterRegistry& TFilterRegistry::Instance() {
  static TFilterRegistry* registry = [] {
    auto* r = new TFilterRegistry();  // lives for the whole process
    // Standard entries come first in every category, followed by those from queued registrars in
    // the order they were constructed.
    RegisterStandardFilters(*r);
    std::vector<void (*)(TFilterRegistry&)> functions;
    {
      std::lock_guard lock(Pending().Mutex);
      // Publishing the registry and taking the queue happen under one lock. A registrar therefore
      // either lands in the queue taken here or sees the registry and runs its function itself,
      // never both.
      Pending().Registry = r;
      functions.swap(Pending().Functions);
    }
    for (auto fn : functions) fn(*r);
    return r;
  }();
  return *registry;
}

void TFilterRegistry::RegisterClass(const TGUID& clsid, TClassFactory factory) {
  std::lock_guard lock(mutex_);
  // Registering a CLSID again replaces its factory.
  classes_[clsid] = std::move(factory);
}

void TFilterRegistry::UnregisterClass(const TGUID& clsid) {
  std::lock_guard lock(mutex_);
  classes_.erase(clsid);
}

bool TFilterRegistry::IsClassRegistered(const TGUID& clsid) const {
  std::lock_guard lock(mutex_);
  return classes_.contains(clsid);
}

void TFilterRegistry::RegisterFilter(TFilterRegistration entry) {
  std::lock_guard lock(mutex_);
  // Duplicate entries are kept as they are, so AllFilters can list the same CLSID more than once.
  filters_.push_back(std::move(entry));
}

void TFilterRegistry::UnregisterFilter(const TGUID& category, std::string_view friendlyName) {
  std::lock_guard lock(mutex_);
  std::erase_if(filters_, [&](const TFilterRegistration& e) {
    return e.Category == category && e.FriendlyName == friendlyName;
  });
}

void TFilterRegistry::SetCategoryProvider(const TGUID& category,
                                          std::function<std::vector<TFilterRegistration>()> provider) {
  std::lock_guard lock(mutex_);
  // An empty provider removes the category's provider.
  if (provider) providers_[category] = std::move(provider);
  else providers_.erase(category);
}

std::vector<TFilterRegistration> TFilterRegistry::Category(const TGUID& category) const {
  std::vector<TFilterRegistration> result;
  std::function<std::vector<TFilterRegistration>()> provider;
  {
    std::lock_guard lock(mutex_);
    for (const TFilterRegistration& e : filters_)
      if (e.Category == category) result.push_back(e);
    if (const auto it = providers_.find(category); it != providers_.end()) provider = it->second;
  }
  if (provider) {
    for (TFilterRegistration e : provider()) {
      // Provider entries are forced into the requested category, whatever category they set
      // themselves.
      e.Category = category;
      result.push_back(std::move(e));
    }
  }
  return result;
}

std::vector<TFilterRegistration> TFilterRegistry::AllFilters() const {
  std::lock_guard lock(mutex_);
  return filters_;
}

HRESULT TFilterRegistry::CreateInstance(const TGUID& clsid, std::shared_ptr<IUnknown>& object) const {
  object = nullptr;
  TClassFactory factory;
  {
    std::lock_guard lock(mutex_);
    const auto it = classes_.find(clsid);
    if (it == classes_.end()) return REGDB_E_CLASSNOTREG;
    factory = it->second;
  }
  // A registered but empty factory, or one that returns null, gives E_FAIL.
  object = factory ? factory() : nullptr;
  return object ? S_OK : E_FAIL;
}

std::shared_ptr<const TFilterRegistry::TSnapshot> TFilterRegistry::Save() const {
  std::lock_guard lock(mutex_);
  return std::make_shared<const TSnapshot>(TSnapshot{classes_, filters_, providers_});
}

void TFilterRegistry::Restore(const std::shared_ptr<const TSnapshot>& snapshot) {
  if (!snapshot) return;
  std::lock_guard lock(mutex_);
  classes_ = snapshot->Classes;
  filters_ = snapshot->Filters;
  providers_ = snapshot->Providers;
}

HRESULT CoCreateInstance(const TGUID& clsid, const TGUID& iid, std::shared_ptr<IUnknown>& object) {
  object = nullptr;
  std::shared_ptr<IUnknown> created;
  const HRESULT hr = TFilterRegistry::Instance().CreateInstance(clsid, created);
  if (FAILED(hr)) return hr;
  // The created object is asked for iid; if it lacks that interface, the result is E_NOINTERFACE
  // and the output stays null.
  object = created->QueryInterface(iid);
  return object ? S_OK : E_NOINTERFACE;
}

}  // namespace platform::media
