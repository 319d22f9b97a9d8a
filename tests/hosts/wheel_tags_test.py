# SPDX-License-Identifier: MIT
"""The wheel's platform tag from what its module needs: the oldest manylinux policy that allows
the module's libraries and symbol versions, for its machine."""
import unittest

import wheel_backend

LIBC = ["libc.so.6"]


class PolicyTagsTest(unittest.TestCase):
    def test_the_oldest_policy_that_allows_every_version(self):
        cases = [
            # machine, needed, versions, tags
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.2.5"]}, ["manylinux_2_5_x86_64", "manylinux1_x86_64"]),
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.14"]},
             ["manylinux_2_17_x86_64", "manylinux2014_x86_64"]),
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.12"]}, ["manylinux_2_12_x86_64", "manylinux2010_x86_64"]),
            # arm64 has no policy before glibc 2.17.
            ("aarch64", LIBC, {"libc.so.6": ["GLIBC_2.17"]}, ["manylinux_2_17_aarch64", "manylinux2014_aarch64"]),
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.34"]}, ["manylinux_2_34_x86_64"]),
            # The C++ library's versions raise the floor above glibc's: from_chars of GCC 11.
            ("x86_64", LIBC + ["libstdc++.so.6"],
             {"libc.so.6": ["GLIBC_2.14"], "libstdc++.so.6": ["CXXABI_1.3", "GLIBCXX_3.4.29"]},
             ["manylinux_2_34_x86_64"]),
            ("x86_64", LIBC + ["libstdc++.so.6"], {"libstdc++.so.6": ["GLIBCXX_3.4.19", "CXXABI_1.3.7"]},
             ["manylinux_2_17_x86_64", "manylinux2014_x86_64"]),
            ("x86_64", LIBC + ["libstdc++.so.6"], {"libstdc++.so.6": ["CXXABI_1.3.8"]}, ["manylinux_2_24_x86_64"]),
            ("aarch64", LIBC + ["libgcc_s.so.1"], {"libgcc_s.so.1": ["GCC_3.0", "GCC_4.2.0"]},
             ["manylinux_2_17_aarch64", "manylinux2014_aarch64"]),
            # Versions compare as numbers, not as texts.
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.3.4", "GLIBC_2.28"]}, ["manylinux_2_28_x86_64"]),
            # A library that comes with no system, or a glibc newer than every policy.
            ("x86_64", LIBC + ["libfoo.so.1"], {"libc.so.6": ["GLIBC_2.2.5"]}, None),
            ("x86_64", LIBC, {"libc.so.6": ["GLIBC_2.99"]}, None),
        ]
        for machine, needed, versions, tags in cases:
            with self.subTest(machine=machine, needed=needed, versions=versions):
                self.assertEqual(wheel_backend.policy_tags(machine, needed, versions), tags)


class ElfNeedsTest(unittest.TestCase):
    def test_refuses_what_is_not_an_elf_file(self):
        for data in (b"MZ\x90\x00" + bytes(60), b"\x7fELF\x02\x02" + bytes(58)):
            with self.subTest(data=data[:6]):
                with self.assertRaises(RuntimeError):
                    wheel_backend.elf_needs(data)


if __name__ == "__main__":
    unittest.main()
