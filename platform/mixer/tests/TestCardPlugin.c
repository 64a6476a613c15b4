/* A sound card made of configuration alone, for the mixer tests: an ALSA control plugin
 * with a stereo "Master" playback volume (0..100) and switch, a stereo "Line" playback
 * volume and a "Capture" capture volume. The values live in the process; a test's ALSA
 * configuration names this module as the default control device. */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <stdlib.h>
#include <string.h>

/* Indices into kControls and into the rows of values. kCount is the element count reported to ALSA
   and the bound that every key is checked against. */
enum { kMasterVolume, kMasterSwitch, kLineVolume, kCaptureVolume, kCount };

static const struct {
  const char* name;
  /* 1 makes get_attribute report the element as boolean, 0 as integer. */
  int iface_switch; /* 1: boolean */
} kControls[kCount] = {
    {"Master Playback Volume", 0},
    {"Master Playback Switch", 1},
    {"Line Playback Volume", 0},
    {"Capture Capture Volume", 0},
};

/* values holds the left and right channel of each control, indexed by the enum above. The struct
   is allocated at open and freed by close_card. */
typedef struct {
  snd_ctl_ext_t ext;
  long values[kCount][2];
} test_card_t;

static int elem_count(snd_ctl_ext_t* ext) {
  (void)ext;
  return kCount;
}

/* offset runs from 0 to kCount-1. Each element is given the mixer interface and its name, nothing
   more. */
static int elem_list(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  (void)ext;
  if (offset >= kCount) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, kControls[offset].name);
  return 0;
}

/* Matches on the name alone. The key returned is the index into kControls, and an unknown name
   gives SND_CTL_EXT_KEY_NOT_FOUND. */
static snd_ctl_ext_key_t find_elem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  (void)ext;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (unsigned int i = 0; i < kCount; ++i)
    if (strcmp(name, kControls[i].name) == 0) return i;
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int get_attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc, unsigned int* count) {
  (void)ext;
  /* Every element has two channels and is readable and writable. */
  if (key >= kCount) return -EINVAL;
  *type = kControls[key].iface_switch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  *count = 2;
  return 0;
}

/* Every key gets the same range: 0 to 100 in steps of 1. */
static int get_integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax, long* istep) {
  (void)ext;
  (void)key;
  *imin = 0;
  *imax = 100;
  *istep = 1;
  return 0;
}

/* The switch's 0 and 1 sit in the same array, and no other read callback is set. */
static int read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  test_card_t* card = ext->private_data;
  if (key >= kCount) return -EINVAL;
  value[0] = card->values[key][0];
  value[1] = card->values[key][1];
  return 0;
}

static int write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  test_card_t* card = ext->private_data;
  if (key >= kCount) return -EINVAL;
  /* 1 when either channel differs, else 0. For example, writing 75,50 to the fresh Master volume
     returns 0, while 80,50 returns 1. */
  const int changed = card->values[key][0] != value[0] || card->values[key][1] != value[1];
  card->values[key][0] = value[0];
  card->values[key][1] = value[1];
  return changed;
}

/* Returns -EAGAIN on every call: no event is ever pending. */
static int read_event(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned int* event_mask) {
  (void)ext;
  (void)id;
  (void)event_mask;
  return -EAGAIN;
}

/* private_data points at the whole card, so this also frees the embedded ext. */
static void close_card(snd_ctl_ext_t* ext) { free(ext->private_data); }

static const snd_ctl_ext_callback_t kCallbacks = {
    .close = close_card,
    .elem_count = elem_count,
    .elem_list = elem_list,
    .find_elem = find_elem,
    .get_attribute = get_attribute,
    .get_integer_info = get_integer_info,
    .read_integer = read_integer,
    .write_integer = write_integer,
    .read_event = read_event,
};

SND_CTL_PLUGIN_DEFINE_FUNC(taveloTestCard) {
  (void)root;
  (void)conf;
  test_card_t* card = calloc(1, sizeof *card);
  if (!card) return -ENOMEM;
  card->values[kMasterVolume][0] = 75;
  card->values[kMasterVolume][1] = 50;
  card->values[kMasterSwitch][0] = card->values[kMasterSwitch][1] = 1;
  card->values[kLineVolume][0] = card->values[kLineVolume][1] = 20;
  card->values[kCaptureVolume][0] = card->values[kCaptureVolume][1] = 100;
  card->ext.version = SND_CTL_EXT_VERSION;
  card->ext.card_idx = 0;
  strcpy(card->ext.id, "TaveloTest");
  strcpy(card->ext.driver, "Tavelo test card");
  strcpy(card->ext.name, "Tavelo Test Card");
  strcpy(card->ext.longname, "Tavelo Test Card (configuration only)");
  strcpy(card->ext.mixername, "Tavelo Test Mixer");
  /* -1: the plugin offers no descriptor to poll. */
  card->ext.poll_fd = -1;
  card->ext.callback = &kCallbacks;
  card->ext.private_data = card;
  /* On failure the card is freed here and the error is passed on. */
  const int err = snd_ctl_ext_create(&card->ext, name, mode);
  if (err < 0) {
    free(card);
    return err;
  }
  *handlep = card->ext.handle;
  return 0;
}

/* Exports the open function under the name the ALSA configuration refers to. */
SND_CTL_PLUGIN_SYMBOL(taveloTestCard);
