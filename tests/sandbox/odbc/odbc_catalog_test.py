#!/usr/bin/env python3
"""pyodbc over FreeTDS's ODBC driver against tessaly-sandboxd: the catalogue calls a client makes
(tables, columns, keys, statistics, procedures, type information) and parameters of every common
type sent and read back. The driver is registered for this test only (ODBCSYSINI in a temporary
folder); the daemon runs on a free loopback port and is stopped at the end."""
import datetime
import decimal
import glob
import os
import subprocess
import sys
import tempfile
import unittest
import uuid

import pyodbc

DAEMON = sys.argv.pop(1) if len(sys.argv) > 1 else None
PASSWORD = "Odbc-Test-9"
SCHEMA = [
    "CREATE DATABASE Shop",
    "USE Shop",
    "CREATE TABLE Customers (id int PRIMARY KEY, name nvarchar(40) NOT NULL, zip char(5) NULL)",
    "CREATE TABLE Orders (id int IDENTITY PRIMARY KEY, customer int NOT NULL "
    "CONSTRAINT FK_Orders_Customers REFERENCES Customers(id) ON DELETE CASCADE, amount money NULL, placed datetime NULL)",
    "CREATE UNIQUE INDEX ix_orders_placed ON Orders (customer, placed)",
    "CREATE PROCEDURE OrdersOf @customer int, @count int OUTPUT AS SELECT @count = COUNT(*) FROM Orders WHERE customer = @customer",
]


def driver_path():
    found = glob.glob("/usr/lib/*/odbc/libtdsodbc.so") + glob.glob("/usr/lib/odbc/libtdsodbc.so")
    if not found:
        raise unittest.SkipTest("FreeTDS's ODBC driver (tdsodbc) is not installed")
    return found[0]


class SandboxOdbc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(cls.folder.name, "odbcinst.ini"), "w") as ini:
            ini.write("[TessalyTds]\nDriver = %s\n" % driver_path())
        os.environ["ODBCSYSINI"] = cls.folder.name
        os.environ["ODBCINI"] = os.path.join(cls.folder.name, "odbc.ini")
        env = dict(os.environ, TESSALY_SA_PASSWORD=PASSWORD)
        cls.daemon = subprocess.Popen([DAEMON, "--data", os.path.join(cls.folder.name, "instance")],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        line = cls.daemon.stdout.readline()
        if not line.strip().isdigit():
            cls.daemon.kill()
            raise RuntimeError("tessaly-sandboxd did not start: " + cls.daemon.stderr.read())
        cls.port = int(line)
        cls.connection = cls.connect("master")
        cursor = cls.connection.cursor()
        for statement in SCHEMA:
            cursor.execute(statement)
        cls.connection.close()
        cls.connection = cls.connect("Shop")
        cls.cursor = cls.connection.cursor()

    @classmethod
    def connect(cls, database):
        return pyodbc.connect("DRIVER={TessalyTds};SERVER=127.0.0.1;PORT=%d;DATABASE=%s;UID=sa;PWD=%s;TDS_Version=7.1;ClientCharset=UTF-8"
                              % (cls.port, database, PASSWORD), autocommit=True)

    @classmethod
    def tearDownClass(cls):
        cls.connection.close()
        cls.daemon.terminate()
        try:
            cls.daemon.wait(timeout=30)
        except subprocess.TimeoutExpired:
            cls.daemon.kill()
            cls.daemon.wait()
        cls.daemon.stdout.close()
        cls.daemon.stderr.close()
        cls.folder.cleanup()

    # ---------------------------------------------------------------- catalogue
    def test_tables_lists_tables_and_views_by_type(self):
        rows = self.cursor.tables(tableType="TABLE").fetchall()
        self.assertEqual([(r.table_cat, r.table_schem, r.table_name, r.table_type) for r in rows],
                         [("Shop", "dbo", "Customers", "TABLE"), ("Shop", "dbo", "Orders", "TABLE")])
        self.assertEqual([r.table_name for r in self.cursor.tables(table="Cust%").fetchall()], ["Customers"])

    def test_columns_describe_types_sizes_and_nullability(self):
        rows = self.cursor.columns(table="Orders").fetchall()
        got = [(r.column_name, r.type_name, r.column_size, r.nullable, r.ordinal_position) for r in rows]
        self.assertEqual(got, [("id", "int identity", 10, 0, 1), ("customer", "int", 10, 0, 2),
                               ("amount", "money", 19, 1, 3), ("placed", "datetime", 23, 1, 4)])
        self.assertEqual(rows[3].data_type, pyodbc.SQL_TYPE_TIMESTAMP)
        name = self.cursor.columns(table="Customers", column="name").fetchone()
        self.assertEqual((name.data_type, name.column_size, name.is_nullable), (pyodbc.SQL_WVARCHAR, 40, "NO"))

    def test_primary_and_foreign_keys(self):
        keys = self.cursor.primaryKeys("Orders").fetchall()
        self.assertEqual([(k.column_name, k.key_seq) for k in keys], [("id", 1)])
        self.assertTrue(keys[0].pk_name.startswith("PK__Orders"))
        for rows in (self.cursor.foreignKeys(table="Customers").fetchall(), self.cursor.foreignKeys(foreignTable="Orders").fetchall()):
            self.assertEqual(len(rows), 1)
            fk = rows[0]
            self.assertEqual((fk.pktable_name, fk.pkcolumn_name, fk.fktable_name, fk.fkcolumn_name, fk.key_seq, fk.fk_name),
                             ("Customers", "id", "Orders", "customer", 1, "FK_Orders_Customers"))
            self.assertEqual(fk.delete_rule, 0)  # cascade
            self.assertNotEqual(fk.update_rule, 0)

    def test_statistics_list_the_table_then_its_indexes(self):
        rows = self.cursor.statistics("Orders").fetchall()
        self.assertEqual(rows[0].type, 0)  # the table's own row
        indexes = [(r.index_name, r.non_unique, r.ordinal_position, r.column_name) for r in rows[1:]]
        self.assertIn(("ix_orders_placed", 0, 1, "customer"), indexes)
        self.assertIn(("ix_orders_placed", 0, 2, "placed"), indexes)
        self.assertTrue(any(name.startswith("PK__Orders") for name, _, _, _ in indexes))

    def test_procedures_and_their_columns(self):
        names = [r.procedure_name for r in self.cursor.procedures(procedure="Orders%").fetchall()]
        self.assertEqual(names, ["OrdersOf;1"])
        columns = self.cursor.procedureColumns(procedure="OrdersOf").fetchall()
        self.assertEqual([(c.column_name, c.column_type, c.type_name) for c in columns],
                         [("@RETURN_VALUE", 5, "int"), ("@customer", 1, "int"), ("@count", 2, "int")])

    def test_type_info_lists_the_server_types(self):
        names = {r.type_name: r.data_type for r in self.cursor.getTypeInfo().fetchall()}
        for name, code in (("int", pyodbc.SQL_INTEGER), ("nvarchar", pyodbc.SQL_WVARCHAR), ("datetime", pyodbc.SQL_TYPE_TIMESTAMP),
                           ("uniqueidentifier", pyodbc.SQL_GUID), ("money", pyodbc.SQL_DECIMAL), ("bit", pyodbc.SQL_BIT)):
            self.assertEqual(names.get(name), code, name)
        only = self.cursor.getTypeInfo(pyodbc.SQL_INTEGER).fetchall()
        self.assertEqual(sorted(r.type_name for r in only), ["int", "int identity"])

    # ---------------------------------------------------------------- parameters
    def test_parameters_of_every_common_type_round_trip(self):
        cases = [
            ("int", -2147483648), ("bigint", 9007199254740993), ("decimal(18,4)", decimal.Decimal("-12345678901234.5678")),
            ("money", decimal.Decimal("922337203685477.5807")), ("float", 1.0e-300), ("bit", True),
            ("char(5)", "ab   "), ("varchar(20)", "it's \"quoted\""), ("nchar(3)", "Жук"), ("nvarchar(40)", "日本語 Ωμέγα ✓"),
            ("datetime", datetime.datetime(1999, 12, 31, 23, 59, 58, 997000)), ("binary(4)", b"\x00\x01\xfe\xff"),
            ("varbinary(16)", b"\x00ab\x00"), ("uniqueidentifier", str(uuid.UUID("6F9619FF-8B86-D011-B42D-00C04FC964FF")).upper()),
        ]
        self.cursor.execute("CREATE TABLE #values (k int, " + ", ".join("c%d %s NULL" % (i, t) for i, (t, _) in enumerate(cases)) + ")")
        marks = ", ".join("?" for _ in cases)
        self.cursor.execute("INSERT INTO #values VALUES (1, %s)" % marks, *[v for _, v in cases])
        self.cursor.execute("INSERT INTO #values VALUES (2, %s)" % marks, *[None for _ in cases])
        row = self.cursor.execute("SELECT * FROM #values WHERE k = ?", 1).fetchone()
        for i, (type_name, value) in enumerate(cases):
            got = row[i + 1]
            if type_name == "uniqueidentifier":
                got = str(got).upper()
            self.assertEqual(got, value, type_name)
        nulls = self.cursor.execute("SELECT * FROM #values WHERE k = ?", 2).fetchone()
        self.assertEqual(list(nulls)[1:], [None] * len(cases))
        # a value compared as a parameter finds its row
        self.assertEqual(self.cursor.execute("SELECT k FROM #values WHERE c9 = ?", "日本語 Ωμέγα ✓").fetchval(), 1)


if __name__ == "__main__":
    if not DAEMON:
        sys.exit("usage: odbc_catalog_test.py PATH-TO-tessaly-sandboxd")
    unittest.main(verbosity=2)
