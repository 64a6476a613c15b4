#pragma once
// When a save of the schedule ("TAgent.cfg") that failed is told. A change the user made
// that could not be saved is told at that change, and at the exit while it is still
// unsaved; the agent's own saves (at its start, after the scheduler removed or moved
// items) are told once, and again only after a save went through, so that the
// scheduler's passes do not repeat the box.
class TScheduleSaveNotice {
 public:
  enum class TSave { Own, Exit };

  // The user changed the schedule: the next save stores that change.
  void Changed();
  // The outcome of a save; true when its failure is to be told.
  bool Saved(bool ok, TSave save = TSave::Own);
  // A change the user made is not stored.
  bool Unsaved() const { return unsaved_; }

 private:
  bool unsaved_ = false;
  bool changeToTell_ = false;
  bool ownTold_ = false;
};
