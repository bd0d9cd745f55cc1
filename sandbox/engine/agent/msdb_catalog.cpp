// The agent's tables in msdb, created with the shapes and standard categories the server ships.
#include "sandbox/engine/agent/msdb_catalog.h"

#include "platform/sql/collected_result.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/instance.h"

namespace tessaly::sandbox {

namespace {

// One batch that creates the seven agent tables and then fills syscategories with 19 fixed rows;
// ensureAgentCatalog wraps it in a transaction and runs it in msdb, so the dbo. names land there.
// The int date and time columns (run_date, next_run_date, last_run_time and the like) hold the
// packed yyyymmdd and hhmmss values of job_schedule.h, not datetime values. Category ids have gaps
// (1, 7 to 9 and 21 to 97 are absent), and two rows are both named [Uncategorized] with different
// classes, so a name alone does not pick out one row.
const char* const AgentTables = R"sql(
CREATE TABLE dbo.sysjobs (
    job_id uniqueidentifier NOT NULL PRIMARY KEY,
    originating_server nvarchar(30) NOT NULL,
    name sysname NOT NULL,
    enabled tinyint NOT NULL,
    description nvarchar(512) NULL,
    start_step_id int NOT NULL,
    category_id int NOT NULL,
    owner_sid varbinary(85) NOT NULL,
    notify_level_eventlog int NOT NULL,
    notify_level_email int NOT NULL,
    notify_level_netsend int NOT NULL,
    notify_level_page int NOT NULL,
    notify_email_operator_id int NOT NULL,
    notify_netsend_operator_id int NOT NULL,
    notify_page_operator_id int NOT NULL,
    delete_level int NOT NULL,
    date_created datetime NOT NULL,
    date_modified datetime NOT NULL,
    version_number int NOT NULL)
CREATE TABLE dbo.sysjobsteps (
    job_id uniqueidentifier NOT NULL,
    step_id int NOT NULL,
    step_name sysname NOT NULL,
    subsystem nvarchar(40) NOT NULL,
    command nvarchar(3200) NULL,
    flags int NOT NULL,
    additional_parameters ntext NULL,
    cmdexec_success_code int NOT NULL,
    on_success_action tinyint NOT NULL,
    on_success_step_id int NOT NULL,
    on_fail_action tinyint NOT NULL,
    on_fail_step_id int NOT NULL,
    server sysname NULL,
    database_name sysname NULL,
    database_user_name sysname NULL,
    retry_attempts int NOT NULL,
    retry_interval int NOT NULL,
    os_run_priority int NOT NULL,
    output_file_name nvarchar(200) NULL,
    last_run_outcome int NOT NULL,
    last_run_duration int NOT NULL,
    last_run_retries int NOT NULL,
    last_run_date int NOT NULL,
    last_run_time int NOT NULL,
    PRIMARY KEY (job_id, step_id))
CREATE TABLE dbo.sysjobschedules (
    schedule_id int NOT NULL PRIMARY KEY,
    job_id uniqueidentifier NOT NULL,
    name sysname NOT NULL,
    enabled int NOT NULL,
    freq_type int NOT NULL,
    freq_interval int NOT NULL,
    freq_subday_type int NOT NULL,
    freq_subday_interval int NOT NULL,
    freq_relative_interval int NOT NULL,
    freq_recurrence_factor int NOT NULL,
    active_start_date int NOT NULL,
    active_end_date int NOT NULL,
    active_start_time int NOT NULL,
    active_end_time int NOT NULL,
    next_run_date int NOT NULL,
    next_run_time int NOT NULL,
    date_created datetime NOT NULL)
CREATE TABLE dbo.sysjobservers (
    job_id uniqueidentifier NOT NULL,
    server_id int NOT NULL,
    last_run_outcome tinyint NOT NULL,
    last_outcome_message nvarchar(1024) NULL,
    last_run_date int NOT NULL,
    last_run_time int NOT NULL,
    last_run_duration int NOT NULL,
    PRIMARY KEY (job_id, server_id))
CREATE TABLE dbo.sysjobhistory (
    instance_id int NOT NULL PRIMARY KEY,
    job_id uniqueidentifier NOT NULL,
    step_id int NOT NULL,
    step_name sysname NOT NULL,
    sql_message_id int NOT NULL,
    sql_severity int NOT NULL,
    message nvarchar(1024) NULL,
    run_status int NOT NULL,
    run_date int NOT NULL,
    run_time int NOT NULL,
    run_duration int NOT NULL,
    operator_id_emailed int NOT NULL,
    operator_id_netsent int NOT NULL,
    operator_id_paged int NOT NULL,
    retries_attempted int NOT NULL,
    server nvarchar(30) NOT NULL)
CREATE TABLE dbo.syscategories (
    category_id int NOT NULL PRIMARY KEY,
    category_class int NOT NULL,
    category_type tinyint NOT NULL,
    name sysname NOT NULL)
CREATE TABLE dbo.sysoperators (
    id int NOT NULL PRIMARY KEY,
    name sysname NOT NULL,
    enabled tinyint NOT NULL,
    email_address nvarchar(100) NULL,
    last_email_date int NOT NULL,
    last_email_time int NOT NULL,
    pager_address nvarchar(100) NULL,
    last_pager_date int NOT NULL,
    last_pager_time int NOT NULL,
    weekday_pager_start_time int NOT NULL,
    weekday_pager_end_time int NOT NULL,
    saturday_pager_start_time int NOT NULL,
    saturday_pager_end_time int NOT NULL,
    sunday_pager_start_time int NOT NULL,
    sunday_pager_end_time int NOT NULL,
    pager_days tinyint NOT NULL,
    netsend_address nvarchar(100) NULL,
    last_netsend_date int NOT NULL,
    last_netsend_time int NOT NULL,
    category_id int NOT NULL)
INSERT INTO dbo.syscategories VALUES (0, 1, 1, N'[Uncategorized (Local)]')
INSERT INTO dbo.syscategories VALUES (2, 1, 2, N'[Uncategorized (Multi-Server)]')
INSERT INTO dbo.syscategories VALUES (3, 1, 1, N'Database Maintenance')
INSERT INTO dbo.syscategories VALUES (4, 1, 1, N'Web Assistant')
INSERT INTO dbo.syscategories VALUES (5, 1, 1, N'Full-Text')
INSERT INTO dbo.syscategories VALUES (6, 1, 1, N'Log Shipping')
INSERT INTO dbo.syscategories VALUES (10, 1, 1, N'REPL-Distribution')
INSERT INTO dbo.syscategories VALUES (11, 1, 1, N'REPL-Distribution Cleanup')
INSERT INTO dbo.syscategories VALUES (12, 1, 1, N'REPL-History Cleanup')
INSERT INTO dbo.syscategories VALUES (13, 1, 1, N'REPL-LogReader')
INSERT INTO dbo.syscategories VALUES (14, 1, 1, N'REPL-Merge')
INSERT INTO dbo.syscategories VALUES (15, 1, 1, N'REPL-Snapshot')
INSERT INTO dbo.syscategories VALUES (16, 1, 1, N'REPL-Checkup')
INSERT INTO dbo.syscategories VALUES (17, 1, 1, N'REPL-Subscription Cleanup')
INSERT INTO dbo.syscategories VALUES (18, 1, 1, N'REPL-Alert Response')
INSERT INTO dbo.syscategories VALUES (19, 1, 1, N'REPL-QueueReader')
INSERT INTO dbo.syscategories VALUES (20, 2, 3, N'Replication')
INSERT INTO dbo.syscategories VALUES (98, 2, 3, N'[Uncategorized]')
INSERT INTO dbo.syscategories VALUES (99, 3, 3, N'[Uncategorized]')
)sql";

} // namespace

// Only sysjobs is probed, and finding it returns early. Its presence is taken to mean that all
// seven tables and the categories are there, so an instance that already holds them is left
// untouched.
void ensureAgentCatalog(Instance& instance)
{
    EngineSession session(instance, false, false);
    // Opens in msdb as sa. OBJECT_ID below and the dbo. names in AgentTables then resolve in msdb,
    // and the creation runs under that login.
    session.openAsLogin(QStringLiteral("sa"), QStringLiteral("msdb"), QStringLiteral("Tessaly sandbox"));
    sql::CollectedResult exists;
    // OBJECT_ID gives NULL when no object of that name exists and the object's id when it does.
    // The three-part name keeps the check on msdb whatever the current database is.
    session.execute(QStringLiteral("SELECT OBJECT_ID(N'msdb.dbo.sysjobs')"), exists);
    // A NULL or an invalid scalar means the table is missing, and creation goes ahead; only a real
    // id returns early.
    if (!exists.scalar().isNull() && exists.scalar().isValid())
        return;
    sql::CollectedResult made;
    // NOCOUNT stops each of the 19 INSERTs from reporting a row count into `made`. The newlines
    // keep BEGIN TRANSACTION and COMMIT on lines of their own around the raw text, and the tables
    // and categories are made in one batch.
    session.execute(QStringLiteral("SET NOCOUNT ON BEGIN TRANSACTION\n") + QString::fromUtf8(AgentTables) + QStringLiteral("\nCOMMIT"), made);
    // Failures reported in the result are raised as sql::Error, with the engine's error text after
    // a note of what was being done.
    if (made.hasErrors())
        throw sql::Error(QStringLiteral("Cannot create the agent's tables in msdb: %1").arg(made.errorText()));
}

} // namespace tessaly::sandbox
