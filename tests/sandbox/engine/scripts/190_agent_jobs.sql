-- The agent's procedures of msdb: jobs, steps, schedules and targets, their refusals, and who may
-- see and change a job.
=== setup
SET NOCOUNT ON
EXEC sp_addlogin 'bob', 'Bob-pw-1'
EXEC sp_adduser 'bob'
USE msdb
EXEC sp_adduser 'bob'
USE master
---
info 15298: New login created.
status: 0
info 15339: Granted database access to 'bob'.
status: 0
info 5701: Changed database context to 'msdb'.
info 15339: Granted database access to 'bob'.
status: 0
info 5701: Changed database context to 'master'.

=== a job is made with its id given back
DECLARE @id uniqueidentifier
EXEC msdb.dbo.sp_add_job @job_name = N'Nightly', @description = N'the nightly load', @job_id = @id OUTPUT
SELECT CASE WHEN @id IS NULL THEN 'no id' ELSE 'id' END AS got, name, enabled, description, start_step_id, category_id, notify_level_eventlog, version_number
FROM msdb.dbo.sysjobs WHERE job_id = @id
---
status: 0
result: got:varchar(5) | name:nvarchar(128) | enabled:tinyint | description:nvarchar(512) | start_step_id:int | category_id:int | notify_level_eventlog:int | version_number:int
row: id | Nightly | 1 | the nightly load | 1 | 0 | 2 | 1

=== the job's name is unique, its category and owner must exist
EXEC msdb.dbo.sp_add_job @job_name = N'nightly'
EXEC msdb.dbo.sp_add_job @job_name = N'Other', @category_name = N'No such category'
EXEC msdb.dbo.sp_add_job @job_name = N'Other', @owner_login_name = N'nobody'
EXEC msdb.dbo.sp_add_job @job_name = N'Other', @notify_level_email = 7
EXEC msdb.dbo.sp_update_job @job_name = N'Missing', @enabled = 0
EXEC msdb.dbo.sp_update_job @enabled = 0
---
error 14261.16: The specified @name ('nightly') already exists.
error 14234.16: The specified '@category_name' is invalid (valid values are returned by sp_help_category).
error 14262.16: The specified @owner_login_name ('nobody') does not exist.
error 14266.16: The specified '@notify_level_email' is invalid (valid values are: 0, 1, 2, 3).
error 14262.16: The specified @job_name ('Missing') does not exist.
error 14294.16: Supply either @job_id or @job_name to identify the job.

=== steps are added in order, and put in before others they move them and their targets on
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'load', @command = N'SELECT 1', @database_name = N'master', @on_success_action = 3
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'report', @command = N'SELECT 2', @on_fail_action = 4, @on_fail_step_id = 1
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_id = 1, @step_name = N'prepare', @command = N'SELECT 0', @on_success_action = 4, @on_success_step_id = 2
SELECT s.step_id, s.step_name, s.subsystem, s.database_name, s.on_success_action, s.on_success_step_id, s.on_fail_action, s.on_fail_step_id
FROM msdb.dbo.sysjobsteps s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id WHERE j.name = N'Nightly' ORDER BY s.step_id
---
status: 0
status: 0
status: 0
result: step_id:int | step_name:nvarchar(128) | subsystem:nvarchar(40) | database_name:nvarchar(128) | on_success_action:tinyint | on_success_step_id:int | on_fail_action:tinyint | on_fail_step_id:int
row: 1 | prepare | TSQL | master | 4 | 2 | 2 | 0
row: 2 | load | TSQL | master | 3 | 0 | 2 | 0
row: 3 | report | TSQL | master | 1 | 0 | 4 | 2

=== step refusals
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'load', @command = N'SELECT 1'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'x', @subsystem = N'PowerShell', @command = N'dir'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'x', @command = N'SELECT 1', @database_name = N'nodb'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'x', @command = N'SELECT 1', @on_success_action = 4, @on_success_step_id = 4
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'x', @command = N'SELECT 1', @on_fail_action = 9
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_id = 7, @step_name = N'x', @command = N'SELECT 1'
EXEC msdb.dbo.sp_update_jobstep @job_name = N'Nightly', @step_id = 9, @command = N'SELECT 1'
---
error 14261.16: The specified @step_name ('load') already exists.
error 14234.16: The specified '@subsystem' is invalid (valid values are returned by sp_enum_sqlagent_subsystems).
error 14262.16: The specified @database_name ('nodb') does not exist.
error 14235.16: The specified '@on_success_step_id' is invalid (valid values are greater than 0 but excluding 4).
error 14266.16: The specified '@on_fail_action' is invalid (valid values are: 1, 2, 3, 4).
error 14266.16: The specified '@step_id' is invalid (valid values are: 1..4).
error 14262.16: The specified @step_id ('9') does not exist.

=== a step is changed in what is given, and listed as the server lists it
EXEC msdb.dbo.sp_update_jobstep @job_name = N'Nightly', @step_id = 3, @command = N'SELECT 3', @retry_attempts = 2, @retry_interval = 5
EXEC msdb.dbo.sp_help_jobstep @job_name = N'Nightly', @step_id = 3
---
status: 0
result: step_id:int | step_name:nvarchar(128) | subsystem:nvarchar(40) | command:nvarchar(3200) | flags:int | cmdexec_success_code:int | on_success_action:tinyint | on_success_step_id:int | on_fail_action:tinyint | on_fail_step_id:int | server:nvarchar(128) | database_name:nvarchar(128) | database_user_name:nvarchar(128) | retry_attempts:int | retry_interval:int | os_run_priority:int | output_file_name:nvarchar(200) | last_run_outcome:int | last_run_duration:int | last_run_retries:int | last_run_date:int | last_run_time:int
row: 3 | report | TSQL | SELECT 3 | 0 | 0 | 1 | 0 | 4 | 2 | NULL | master | NULL | 2 | 5 | 0 | NULL | 0 | 0 | 0 | 0 | 0
status: 0

=== deleting a step moves the later ones up; a step that went to it quits instead
EXEC msdb.dbo.sp_add_job @job_name = N'Chain'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Chain', @step_name = N'a', @command = N'SELECT 1', @on_success_action = 4, @on_success_step_id = 3, @on_fail_action = 4, @on_fail_step_id = 2
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Chain', @step_name = N'b', @command = N'SELECT 2', @on_success_action = 4, @on_success_step_id = 3
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Chain', @step_name = N'c', @command = N'SELECT 3'
EXEC msdb.dbo.sp_update_job @job_name = N'Chain', @start_step_id = 3
EXEC msdb.dbo.sp_delete_jobstep @job_name = N'Chain', @step_id = 2
SELECT s.step_id, s.step_name, s.on_success_action, s.on_success_step_id, s.on_fail_action, s.on_fail_step_id, j.start_step_id
FROM msdb.dbo.sysjobsteps s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id WHERE j.name = N'Chain' ORDER BY s.step_id
EXEC msdb.dbo.sp_delete_jobstep @job_name = N'Chain', @step_id = 5
EXEC msdb.dbo.sp_update_job @job_name = N'Chain', @start_step_id = 4
---
status: 0
status: 0
status: 0
status: 0
status: 0
status: 0
result: step_id:int | step_name:nvarchar(128) | on_success_action:tinyint | on_success_step_id:int | on_fail_action:tinyint | on_fail_step_id:int | start_step_id:int
row: 1 | a | 4 | 2 | 2 | 0 | 2
row: 2 | c | 1 | 0 | 2 | 0 | 2
error 14266.16: The specified '@step_id' is invalid (valid values are: 0 (all steps) ..2).
error 14266.16: The specified '@start_step_id' is invalid (valid values are: 1..2).

=== schedules: added with today as their start, listed with their description
DECLARE @sid int
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'weekdays', @freq_type = 8, @freq_interval = 34, @freq_subday_type = 1, @freq_recurrence_factor = 2, @active_start_date = 20240101, @active_start_time = 233000, @schedule_id = @sid OUTPUT
SELECT @sid AS schedule_id
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'hourly', @freq_type = 4, @freq_interval = 1, @freq_subday_type = 8, @freq_subday_interval = 1, @active_start_date = 20240101
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'last weekday', @freq_type = 32, @freq_interval = 9, @freq_subday_type = 1, @freq_relative_interval = 16, @freq_recurrence_factor = 3, @active_start_date = 20240101
EXEC msdb.dbo.sp_help_jobschedule @job_name = N'Nightly', @include_description = 1
---
status: 0
result: schedule_id:int
row: 1
status: 0
status: 0
result: schedule_id:int | schedule_name:nvarchar(128) | enabled:int | freq_type:int | freq_interval:int | freq_subday_type:int | freq_subday_interval:int | freq_relative_interval:int | freq_recurrence_factor:int | active_start_date:int | active_end_date:int | active_start_time:int | active_end_time:int | date_created:datetime | schedule_description:nvarchar(4000) | next_run_date:int | next_run_time:int
row: 1 | weekdays | 1 | 8 | 34 | 1 | 0 | 0 | 2 | 20240101 | 99991231 | 233000 | 235959 | {any} | Occurs every 2 week(s) on Monday, Friday, at 23:30:00. | {any}
row: 2 | hourly | 1 | 4 | 1 | 8 | 1 | 0 | 0 | 20240101 | 99991231 | 0 | 235959 | {any} | Occurs every 1 day(s), every 1 hour(s) between 00:00:00 and 23:59:59. | {any}
row: 3 | last weekday | 1 | 32 | 9 | 1 | 0 | 16 | 3 | 20240101 | 99991231 | 0 | 235959 | {any} | Occurs every 3 month(s) on the last weekday of that month, at 00:00:00. | {any}
status: 0

=== schedule refusals
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'Weekdays', @freq_type = 1
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'x', @freq_type = 3
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'x', @freq_type = 8, @freq_interval = 0, @freq_subday_type = 1, @freq_recurrence_factor = 1
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'x', @freq_type = 4, @freq_interval = 1, @freq_subday_type = 1, @active_start_date = 20230229
EXEC msdb.dbo.sp_add_jobschedule @job_name = N'Nightly', @name = N'x', @freq_type = 1, @active_start_date = 20240101, @active_start_time = 250000
EXEC msdb.dbo.sp_update_jobschedule @job_name = N'Nightly', @name = N'nothing', @enabled = 0
---
error 14261.16: The specified @name ('Weekdays') already exists.
error 14266.16: The specified '@freq_type' is invalid (valid values are: 0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80).
error 14266.16: The specified '@freq_interval' is invalid (valid values are: 0x1 to 0x7F).
error 14266.16: The specified '@active_start_date' is invalid (valid values are: yyyymmdd).
error 14266.16: The specified '@active_start_time' is invalid (valid values are: hhmmss).
error 14262.16: The specified @name ('nothing') does not exist.

=== a schedule is changed and deleted by name
EXEC msdb.dbo.sp_update_jobschedule @job_name = N'Nightly', @name = N'hourly', @new_name = N'every 15 minutes', @freq_subday_type = 4, @freq_subday_interval = 15
EXEC msdb.dbo.sp_delete_jobschedule @job_name = N'Nightly', @name = N'last weekday'
SELECT s.name, s.freq_type, s.freq_subday_type, s.freq_subday_interval FROM msdb.dbo.sysjobschedules s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id WHERE j.name = N'Nightly' ORDER BY s.schedule_id
---
status: 0
status: 0
result: name:nvarchar(128) | freq_type:int | freq_subday_type:int | freq_subday_interval:int
row: weekdays | 8 | 1 | 0
row: every 15 minutes | 4 | 4 | 15

=== a job is targeted at this server only, once
EXEC msdb.dbo.sp_start_job @job_name = N'Nightly'
EXEC msdb.dbo.sp_add_jobserver @job_name = N'Nightly', @server_name = N'ELSEWHERE'
EXEC msdb.dbo.sp_add_jobserver @job_name = N'Nightly', @server_name = N'(local)'
EXEC msdb.dbo.sp_add_jobserver @job_name = N'Nightly', @server_name = @@SERVERNAME
SELECT server_id, last_run_outcome, last_run_date FROM msdb.dbo.sysjobservers s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id WHERE j.name = N'Nightly'
---
error 14256.16: Cannot start job 'Nightly' (ID {any}) because it does not have any job server or servers defined. Associate the job with a job server by calling sp_add_jobserver.
error 14262.16: The specified @server_name ('ELSEWHERE') does not exist.
status: 0
error 14269.16: Job 'Nightly' is already targeted at server '{any}'.
result: server_id:int | last_run_outcome:tinyint | last_run_date:int
row: 0 | 5 | 0

=== categories, subsystems and operators
EXEC msdb.dbo.sp_help_category @type = 'LOCAL', @name = N'database maintenance'
EXEC msdb.dbo.sp_help_category @class = 'OPERATOR'
EXEC msdb.dbo.sp_enum_sqlagent_subsystems
EXEC msdb.dbo.sp_help_operator @operator_name = N'nobody'
EXEC msdb.dbo.sp_help_category @class = 'NOTHING'
---
result: category_id:int | category_type:tinyint | name:nvarchar(128)
row: 3 | 1 | Database Maintenance
status: 0
result: category_id:int | category_type:tinyint | name:nvarchar(128)
row: 99 | 3 | [Uncategorized]
status: 0
result: subsystem:nvarchar(40) | description:nvarchar(80) | subsystem_dll:nvarchar(255) | agent_exe:nvarchar(80) | start_entry_point:nvarchar(30) | event_entry_point:nvarchar(30) | stop_entry_point:nvarchar(30) | max_worker_threads:int
row: ActiveScripting | Active Scripting Subsystem | SQLATXSS.DLL |  | NULL | NULL | NULL | 10
row: CmdExec | Command-Line Subsystem | SQLCMDSS.DLL |  | NULL | NULL | NULL | 10
row: Distribution | Replication Distribution Subsystem | SQLREPSS.DLL | DISTRIB.EXE | NULL | NULL | NULL | 10
row: LogReader | Replication Transaction-Log Reader Subsystem | SQLREPSS.DLL | DISTRIB.EXE | NULL | NULL | NULL | 10
row: Merge | Replication Merge Subsystem | SQLREPSS.DLL | DISTRIB.EXE | NULL | NULL | NULL | 10
row: QueueReader | Replication Transaction Queue Reader Subsystem | SQLREPSS.DLL | DISTRIB.EXE | NULL | NULL | NULL | 10
row: Snapshot | Replication Snapshot Subsystem | SQLREPSS.DLL | DISTRIB.EXE | NULL | NULL | NULL | 10
row: TSQL | Transact-SQL Subsystem | [Internal] |  | NULL | NULL | NULL | 10
status: 0
error 14262.16: The specified @operator_name ('nobody') does not exist.
error 14266.16: The specified '@class' is invalid (valid values are: JOB, ALERT, OPERATOR).

=== the service state
EXEC master.dbo.xp_servicecontrol 'querystate', 'SQLServerAgent'
EXEC master.dbo.xp_servicecontrol 'start', 'SQLServerAgent'
EXEC master.dbo.xp_servicecontrol 'querystate', 'NoService'
---
result: Current Service State:nvarchar(20)
row: Running.
status: 0
error 22003.16: StartService() returned error 1056, 'An instance of the service is already running.'
error 22003.16: OpenService() returned error 1060, 'The specified service does not exist as an installed service.'

=== [as bob:Bob-pw-1] another login's job is not there for bob, and bob's own jobs are his
EXEC msdb.dbo.sp_help_job @job_name = N'Nightly'
EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @enabled = 0
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Nightly', @step_name = N'evil', @command = N'DROP DATABASE msdb'
EXEC msdb.dbo.sp_delete_job @job_name = N'Nightly'
EXEC msdb.dbo.sp_start_job @job_name = N'Nightly'
EXEC msdb.dbo.sp_add_job @job_name = N'Bobs', @owner_login_name = N'sa'
EXEC msdb.dbo.sp_add_job @job_name = N'Bobs'
EXEC msdb.dbo.sp_update_job @job_name = N'Bobs', @owner_login_name = N'sa'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'Bobs', @step_name = N'one', @command = N'SELECT 1'
EXEC msdb.dbo.sp_purge_jobhistory
---
error 14262.16: The specified @job_name ('Nightly') does not exist.
error 14525.16: Only members of sysadmin role are allowed to update or delete jobs owned by a different login.
error 14525.16: Only members of sysadmin role are allowed to update or delete jobs owned by a different login.
error 14525.16: Only members of sysadmin role are allowed to update or delete jobs owned by a different login.
error 14525.16: Only members of sysadmin role are allowed to update or delete jobs owned by a different login.
error 14515.16: Only a member of the sysadmin server role can add a job for a different owner with @owner_login_name.
status: 0
error 14242.16: Only a system administrator can reassign ownership of a job.
status: 0
info 14226: 0 history entries purged.
status: 0

=== [as bob:Bob-pw-1] bob may ask the state of the agent but not stop it
EXEC master.dbo.xp_servicecontrol 'querystate', 'SQLServerAgent'
EXEC master.dbo.xp_servicecontrol 'stop', 'SQLServerAgent'
---
result: Current Service State:nvarchar(20)
row: Running.
count: 1
status: 0
error 22003.16: OpenService() returned error 5, 'Access is denied.'

=== sa sees every job
CREATE TABLE #jobs (job_id uniqueidentifier, originating_server nvarchar(30), name sysname, enabled tinyint, description nvarchar(512),
  start_step_id int, category sysname, owner sysname, notify_level_eventlog int, notify_level_email int, notify_level_netsend int,
  notify_level_page int, notify_email_operator sysname, notify_netsend_operator sysname, notify_page_operator sysname, delete_level int,
  date_created datetime, date_modified datetime, version_number int, last_run_date int, last_run_time int, last_run_outcome int,
  next_run_date int, next_run_time int, next_run_schedule_id int, current_execution_status int, current_execution_step sysname,
  current_retry_attempt int, has_step int, has_schedule int, has_target int, type int)
INSERT INTO #jobs EXEC msdb.dbo.sp_help_job
SELECT name, category, owner, start_step_id, has_step, has_schedule, has_target, current_execution_status, current_execution_step, last_run_outcome, type FROM #jobs ORDER BY name
DROP TABLE #jobs
---
result: name:nvarchar(128) | category:nvarchar(128) | owner:nvarchar(128) | start_step_id:int | has_step:int | has_schedule:int | has_target:int | current_execution_status:int | current_execution_step:nvarchar(128) | last_run_outcome:int | type:int
row: Bobs | [Uncategorized (Local)] | bob | 1 | 1 | 0 | 0 | 4 | 0 (unknown) | 5 | 1
row: Chain | [Uncategorized (Local)] | sa | 2 | 2 | 0 | 0 | 4 | 0 (unknown) | 5 | 1
row: Nightly | [Uncategorized (Local)] | sa | 2 | 3 | 2 | 1 | 4 | 0 (unknown) | 5 | 1

=== hostile names are kept as given
EXEC msdb.dbo.sp_add_job @job_name = N'x'';DROP TABLE msdb.dbo.sysjobs--]'
EXEC msdb.dbo.sp_add_jobstep @job_name = N'x'';DROP TABLE msdb.dbo.sysjobs--]', @step_name = N'a]b', @command = N'SELECT 1'
SELECT j.name, s.step_name FROM msdb.dbo.sysjobs j JOIN msdb.dbo.sysjobsteps s ON s.job_id = j.job_id WHERE j.name LIKE N'x%'
---
status: 0
status: 0
result: name:nvarchar(128) | step_name:nvarchar(128)
row: x';DROP TABLE msdb.dbo.sysjobs--] | a]b

=== a job is renamed, then deleted with what belongs to it
EXEC msdb.dbo.sp_update_job @job_name = N'Chain', @new_name = N'NIGHTLY'
EXEC msdb.dbo.sp_update_job @job_name = N'Chain', @new_name = N'Chain 2'
EXEC msdb.dbo.sp_delete_job @job_name = N'Chain 2'
SELECT count(*) AS steps FROM msdb.dbo.sysjobsteps s WHERE NOT EXISTS (SELECT 1 FROM msdb.dbo.sysjobs j WHERE j.job_id = s.job_id)
EXEC msdb.dbo.sp_purge_jobhistory @job_name = N'Nightly'
---
error 14261.16: The specified @new_name ('NIGHTLY') already exists.
status: 0
status: 0
result: steps:int
row: 0
info 14226: 0 history entries purged.
status: 0


=== operators are added by sysadmin and named by jobs
EXEC msdb.dbo.sp_add_operator @name = N'Dana', @email_address = N'dana@example.org', @pager_days = 62
EXEC msdb.dbo.sp_add_operator @name = N'dana'
EXEC msdb.dbo.sp_help_operator @operator_name = N'DANA'
EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @notify_level_email = 2, @notify_email_operator_name = N'Dana'
EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @notify_page_operator_name = N'Nobody'
SELECT j.notify_level_email, o.name FROM msdb.dbo.sysjobs j JOIN msdb.dbo.sysoperators o ON o.id = j.notify_email_operator_id
EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @notify_email_operator_name = N''
SELECT notify_email_operator_id FROM msdb.dbo.sysjobs WHERE name = N'Nightly'
EXEC msdb.dbo.sp_help_jobserver @job_name = N'Nightly'
---
status: 0
error 14261.16: The specified @name ('dana') already exists.
result: id:int | name:nvarchar(128) | enabled:tinyint | email_address:nvarchar(100) | last_email_date:int | last_email_time:int | pager_address:nvarchar(100) | last_pager_date:int | last_pager_time:int | weekday_pager_start_time:int | weekday_pager_end_time:int | saturday_pager_start_time:int | saturday_pager_end_time:int | sunday_pager_start_time:int | sunday_pager_end_time:int | pager_days:tinyint | netsend_address:nvarchar(100) | last_netsend_date:int | last_netsend_time:int | category_name:nvarchar(128)
row: 1 | Dana | 1 | dana@example.org | 0 | 0 | NULL | 0 | 0 | 90000 | 180000 | 90000 | 180000 | 90000 | 180000 | 62 | NULL | 0 | 0 | [Uncategorized]
status: 0
status: 0
error 14262.16: The specified @notify_page_operator_name ('Nobody') does not exist.
result: notify_level_email:int | name:nvarchar(128)
row: 2 | Dana
status: 0
result: notify_email_operator_id:int
row: 0
result: server_id:int | server_name:nvarchar(128) | enlist_date:datetime | last_poll_date:datetime
row: 0 | {any} | NULL | NULL
status: 0

=== [as bob:Bob-pw-1] bob may not add operators, nor write the agent's tables himself
EXEC msdb.dbo.sp_add_operator @name = N'Mallory'
UPDATE msdb.dbo.sysjobsteps SET command = N'EXEC sp_addsrvrolemember ''bob'', ''sysadmin'''
INSERT INTO msdb.dbo.sysjobservers (job_id, server_id, last_run_outcome, last_run_date, last_run_time, last_run_duration) SELECT job_id, 1, 0, 0, 0, 0 FROM msdb.dbo.sysjobs
---
error 15247.16: User does not have permission to perform this action.
error 229.14: UPDATE permission denied on object 'sysjobsteps', database 'msdb', owner 'dbo'.
error 229.14: INSERT permission denied on object 'sysjobservers', database 'msdb', owner 'dbo'.
