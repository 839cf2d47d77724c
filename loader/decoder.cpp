// The adapter to the LZMA SDK's decoder: one call over memory, with the kernel region as both
// output and dictionary, and no allocation.

#include <7zVersion.h>
#include <LzmaDec.h>

#include "loader/loader.h"
#include "loader/state_area.h"

static_assert(MY_VER_MAJOR == 9 && MY_VER_MINOR == 22,
              "This file sets and reads CLzmaDec as LZMA SDK 9.22 uses it. Check every field "
              "against the other version's LzmaDec.c before changing this line.");

// From the link description. The probability array begins where the stack ends.
extern "C" probability_cell stack_top[];

namespace {

constexpr probability_cell one_half = 0x400;

// What the SDK leaves in remainLen after an end marker: one more than the longest match.
constexpr unsigned end_marker_seen = 274;

void prepare(CLzmaDec& decoder) {
  LzmaDec_Init(&decoder);
  decoder.prop.lc = state.decoder_state.lc;
  decoder.prop.lp = state.decoder_state.lp;
  decoder.prop.pb = state.decoder_state.pb;
  decoder.dic = reinterpret_cast<Byte*>(KERNEL_LOAD_ADDRESS);
  decoder.dicBufSize = state.unpacked_size;

  // All of the output stays in memory, so a match may reach any of it, whatever the header says.
  decoder.prop.dicSize = UINT32_MAX;

  // The cells are filled already. This is the rest of the start state, which the SDK would only
  // set along with filling them again.
  decoder.probs = stack_top;
  decoder.state = 0;
  for (UInt32& distance : decoder.reps) {
    distance = 1;
  }
  decoder.needInitState = false;
}

}  // namespace

void set_up_workspace() {
  state.decoder_state.probabilities = stack_top;
  const uint32_t count = probability_cell_count(state.decoder_state.lc, state.decoder_state.lp);
  for (uint32_t i = 0; i < count; ++i) {
    stack_top[i] = one_half;
  }
}

bool decode_payload() {
  CLzmaDec decoder;
  prepare(decoder);

  // The range coder shifts its first byte straight out, so any value must decode alike. The SDK
  // insists on zero, so it finds a zero already taken and goes on from the second byte.
  if (state.payload_cursor.bytes_left == 0) {
    return false;
  }
  decoder.tempBuf[0] = 0;
  decoder.tempBufSize = 1;
  const Byte* input = state.payload_cursor.read_pointer + 1;
  SizeT input_length = state.payload_cursor.bytes_left - 1;

  ELzmaStatus status;
  const SRes result = LzmaDec_DecodeToDic(&decoder, state.unpacked_size, input, &input_length,
                                          LZMA_FINISH_ANY, &status);

  // The SDK calls an end marker an error if it leaves a code value other than zero, but that value
  // has no bearing on the output.
  if (decoder.remainLen == end_marker_seen) {
    return true;
  }
  // To the SDK, running out of input is only a pause. Here no more will come.
  return result == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT;
}
