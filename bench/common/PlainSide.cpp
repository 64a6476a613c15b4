/*
 * Runs the plain pipeline as a child process joined by two pipes and talks to it line by line,
 * where Run writes one "run" command and reads back one number. The destructor closes both streams
 * before waiting, so the child sees its input end and can exit.
 */
#include "PlainSide.h"

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

TPlainSide::TPlainSide(const std::string& program, const std::string& streamFile, int width, int height,
                       const std::string& sink) {
  int toChild[2], fromChild[2];
  // On a failed pipe, in_ and out_ stay null and Run returns -1.
  if (pipe(toChild) != 0) return;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  const std::string w = std::to_string(width), h = std::to_string(height);
  pid_ = fork();
  if (pid_ == 0) {
    // The child's standard input and output become the pipes, and the ends it does not use are
    // closed.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    execl(program.c_str(), program.c_str(), "--plain", streamFile.c_str(), w.c_str(), h.c_str(), sink.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the child's ends, so reading out_ sees end of file once the child exits.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = fdopen(toChild[1], "w");
  out_ = fdopen(fromChild[0], "r");
}

TPlainSide::~TPlainSide() {
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

double TPlainSide::Run(double seconds) {
  if (!in_ || !out_) return -1;
  std::fprintf(in_, "run %f\n", seconds);
  std::fflush(in_);
  double cpu = -1;
  // A reply that is not a number, as when the child has gone, gives -1.
  if (std::fscanf(out_, "%lf", &cpu) != 1) return -1;
  return cpu;
}

}  // namespace bench
